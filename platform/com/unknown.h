// IUnknown: the first three slots of every interface (QueryInterface, AddRef, Release).
// Interfaces are abstract classes without data whose virtual functions occupy the vtable slots
// in declaration order; their destructors are protected and non-virtual so that they add no
// slot and an interface pointer is never deleted directly.
#pragma once

#include "platform/com/hresult.h"

inline constexpr IID IID_IUnknown{
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0; // slot 0
    virtual ULONG AddRef() = 0;                                    // slot 1
    virtual ULONG Release() = 0;                                   // slot 2

protected:
    ~IUnknown() = default;
};
