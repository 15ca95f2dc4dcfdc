// The property interfaces a capture filter offers its clients: IKsPropertySet (any property set by
// GUID and id) and the two typed ones for the standard camera and video settings. Vtable slots in
// declaration order after IUnknown's three. The identifiers are this stand-in's own.
#pragma once

#include "platform/com/unknown.h"
#include "platform/streamclass/ks.h"

inline constexpr IID IID_IKsPropertySet{0x5D2C1B01, 0x7E43, 0x4B1A, {0x9C, 0x21, 0x3A, 0x55, 0x0E, 0x61, 0x20, 0x01}};
inline constexpr IID IID_IAMCameraControl{0x5D2C1B02, 0x7E43, 0x4B1A, {0x9C, 0x21, 0x3A, 0x55, 0x0E, 0x61, 0x20, 0x02}};
inline constexpr IID IID_IAMVideoProcAmp{0x5D2C1B03, 0x7E43, 0x4B1A, {0x9C, 0x21, 0x3A, 0x55, 0x0E, 0x61, 0x20, 0x03}};

// QuerySupported answers.
inline constexpr ULONG KSPROPERTY_SUPPORT_GET = 1;
inline constexpr ULONG KSPROPERTY_SUPPORT_SET = 2;

// Failures a property request reports to a client.
inline constexpr HRESULT E_PROP_ID_UNSUPPORTED = MakeHresult(0x80070490u);  // no such item
inline constexpr HRESULT E_PROP_SET_UNSUPPORTED = MakeHresult(0x80070492u); // no such set
inline constexpr HRESULT HRESULT_MORE_DATA = MakeHresult(0x800700EAu);      // the size query's answer
inline constexpr HRESULT HRESULT_INSUFFICIENT_BUFFER = MakeHresult(0x8007007Au);
inline constexpr HRESULT HRESULT_NOT_SUPPORTED = MakeHresult(0x80070032u);

// Properties of the typed interfaces (the same numbers as the standard sets' items).
inline constexpr long CameraControl_Exposure = 4;
inline constexpr long VideoProcAmp_Gain = 9;

// Flags of the typed interfaces.
inline constexpr long CameraControl_Flags_Auto = 1;
inline constexpr long CameraControl_Flags_Manual = 2;
inline constexpr long VideoProcAmp_Flags_Auto = 1;
inline constexpr long VideoProcAmp_Flags_Manual = 2;

struct IKsPropertySet : IUnknown {
    // Instance data follows the KSPROPERTY in the request's input; the data buffer is separate
    // (clients often pass one buffer as both).
    virtual HRESULT Set(REFGUID set, ULONG id, void* instance, ULONG instanceBytes, void* data, ULONG dataBytes) = 0;
    virtual HRESULT Get(REFGUID set, ULONG id, void* instance, ULONG instanceBytes, void* data, ULONG dataBytes,
                        ULONG* returned) = 0;
    virtual HRESULT QuerySupported(REFGUID set, ULONG id, ULONG* support) = 0;

protected:
    ~IKsPropertySet() = default;
};

// Shared shape of IAMCameraControl and IAMVideoProcAmp: one property by its id in the standard set.
struct IAMCameraControl : IUnknown {
    virtual HRESULT GetRange(long property, long* minimum, long* maximum, long* steppingDelta, long* defaultValue,
                             long* capsFlags) = 0;
    virtual HRESULT Set(long property, long value, long flags) = 0;
    virtual HRESULT Get(long property, long* value, long* flags) = 0;

protected:
    ~IAMCameraControl() = default;
};

struct IAMVideoProcAmp : IUnknown {
    virtual HRESULT GetRange(long property, long* minimum, long* maximum, long* steppingDelta, long* defaultValue,
                             long* capsFlags) = 0;
    virtual HRESULT Set(long property, long value, long flags) = 0;
    virtual HRESULT Get(long property, long* value, long* flags) = 0;

protected:
    ~IAMVideoProcAmp() = default;
};
