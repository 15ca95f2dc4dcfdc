// IKsPropertySet: how a user-mode client reads and writes a capture filter's property sets.
// The caller owns both buffers; instance data and property data may be the same record.
#pragma once

#include "platform/com/unknown.h"

inline constexpr IID IID_IKsPropertySet{
    0x31EFAC30, 0x515C, 0x11D0, {0xA9, 0xAA, 0x00, 0xAA, 0x00, 0x61, 0xBE, 0x93}};

// Type-support bits answered by QuerySupported.
inline constexpr DWORD KSPROPERTY_SUPPORT_GET = 1;
inline constexpr DWORD KSPROPERTY_SUPPORT_SET = 2;

struct IKsPropertySet : IUnknown {
    virtual HRESULT Set(REFGUID propertySet, DWORD id, void* instanceData, DWORD instanceBytes,
                        void* propertyData,
                        DWORD propertyBytes) = 0; // 3
    virtual HRESULT Get(REFGUID propertySet, DWORD id, void* instanceData, DWORD instanceBytes,
                        void* propertyData, DWORD propertyBytes, DWORD* bytesReturned) = 0; // 4
    virtual HRESULT QuerySupported(REFGUID propertySet, DWORD id, DWORD* typeSupport) = 0;  // 5

protected:
    ~IKsPropertySet() = default;
};
