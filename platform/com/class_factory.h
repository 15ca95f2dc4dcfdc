// IClassFactory: how an in-process server hands out objects of one class. COM asks the server's
// DllGetClassObject for it, then asks it for each new object.
#pragma once

#include "platform/com/unknown.h"

inline constexpr IID IID_IClassFactory{
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IClassFactory : IUnknown {
    // A new object answering `iid`; `outer` is the controlling object when it is aggregated.
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0; // slot 3
    // A BOOL: TRUE keeps the server loaded even while it has no objects, FALSE undoes one TRUE.
    virtual HRESULT LockServer(int32_t lock) = 0; // slot 4

protected:
    ~IClassFactory() = default;
};
