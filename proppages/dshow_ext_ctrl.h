// CDShowExtCtrl: the driver's property sets as typed calls over the capture filter's
// IKsPropertySet. Each operation makes one synchronous call and answers its result; reads leave 0
// in every field the driver did not answer, because the buffers are zero-filled first.
#pragma once

#include "include/zeldcam/property_records.h"
#include "platform/streamclass/filter_interfaces.h"

class CDShowExtCtrl {
public:
    // The page that creates the wrapper holds the reference on `properties`.
    explicit CDShowExtCtrl(IKsPropertySet* properties) : properties_(properties) {}
    virtual ~CDShowExtCtrl() = default;

    CDShowExtCtrl(const CDShowExtCtrl&) = delete;
    CDShowExtCtrl& operator=(const CDShowExtCtrl&) = delete;

    // The maker's control set, integer records.
    HRESULT GetValue(ULONG id, LONG* value);
    HRESULT GetValueEx(ULONG id, LONG* value, ULONG* flags, ULONG* capabilities);
    HRESULT GetRange(ULONG id, LONG* value, LONG* minimum, LONG* maximum);
    HRESULT SetValue(ULONG id, LONG value, ULONG flags);
    // Exposure of the standard camera control set, in register units.
    HRESULT GetExposure(LONG* value, ULONG* flags);
    HRESULT SetExposure(LONG value, ULONG flags);
    // The standard video processing set.
    HRESULT GetVideoProcAmp(ULONG id, LONG* value);
    HRESULT SetVideoProcAmp(ULONG id, LONG value, ULONG flags);
    // Exposure in seconds.
    HRESULT GetAbsExposure(AbsExposureRecord* record);
    HRESULT SetAbsExposure(float seconds, ULONG flags);
    bool IsAbsExposureSupported();

private:
    HRESULT Get(const GUID& set, ULONG id, ControlRecord& record);
    HRESULT Set(const GUID& set, ULONG id, LONG value, ULONG flags);

    IKsPropertySet* properties_; // not counted: the page's reference keeps it
};

// Whether the driver offers the extended controls: its information record says 1 at offset 28.
bool HasExtendedFeatures(IKsPropertySet* properties);
