// The capture filter as a client holds it: a COM object over one device of the stream class whose
// property interfaces turn each call into the device property request the minidriver sees.
#pragma once

#include <atomic>

#include "platform/com/com_object.h"
#include "platform/streamclass/filter_interfaces.h"
#include "platform/streamclass/stream_class_host.h"

namespace streamclass {

// The HRESULT a client sees for a request's NT status.
HRESULT HresultFromStatus(NTSTATUS status);

class CaptureFilter final : public ComObject<IKsPropertySet> {
public:
    // A new filter with one reference, owned by the caller. Host and device outlive it.
    static CaptureFilter* Create(StreamClassHost& host, StreamClassHost::Device& device);

    // IKsPropertySet
    HRESULT Set(REFGUID set, ULONG id, void* instance, ULONG instanceBytes, void* data, ULONG dataBytes) override;
    HRESULT Get(REFGUID set, ULONG id, void* instance, ULONG instanceBytes, void* data, ULONG dataBytes,
                ULONG* returned) override;
    HRESULT QuerySupported(REFGUID set, ULONG id, ULONG* support) override;

    // The NT status the driver (or the class) answered the last request with, for diagnostic tools.
    NTSTATUS LastStatus() const { return lastStatus_.load(); }
    ULONG LastBytesReturned() const { return lastReturned_.load(); }

    // The typed interfaces' work: one standard item of `set` (VIDEOPROCAMP or CAMERACONTROL).
    HRESULT TypedRange(const GUID& set, long property, long* minimum, long* maximum, long* steppingDelta,
                       long* defaultValue, long* capsFlags);
    HRESULT TypedSet(const GUID& set, long property, long value, long flags);
    HRESULT TypedGet(const GUID& set, long property, long* value, long* flags);

private:
    // A typed interface as a part of the filter: its IUnknown is the filter's.
    template <class Face> class TypedFace final : public Face {
    public:
        TypedFace(CaptureFilter& outer, const GUID& set) : outer_(outer), set_(set) {}
        HRESULT QueryInterface(REFIID iid, void** object) override { return outer_.QueryInterface(iid, object); }
        ULONG AddRef() override { return outer_.AddRef(); }
        ULONG Release() override { return outer_.Release(); }
        HRESULT GetRange(long property, long* minimum, long* maximum, long* steppingDelta, long* defaultValue,
                         long* capsFlags) override {
            return outer_.TypedRange(set_, property, minimum, maximum, steppingDelta, defaultValue, capsFlags);
        }
        HRESULT Set(long property, long value, long flags) override { return outer_.TypedSet(set_, property, value, flags); }
        HRESULT Get(long property, long* value, long* flags) override { return outer_.TypedGet(set_, property, value, flags); }

    private:
        CaptureFilter& outer_;
        const GUID& set_;
    };

    CaptureFilter(StreamClassHost& host, StreamClassHost::Device& device);
    void* FindFace(REFIID iid) override;
    HRESULT Request(ULONG flags, REFGUID set, ULONG id, const void* instance, ULONG instanceBytes, void* data,
                    ULONG dataBytes, ULONG* returned);

    StreamClassHost& host_;
    StreamClassHost::Device& device_;
    TypedFace<IAMCameraControl> cameraControl_;
    TypedFace<IAMVideoProcAmp> videoProcAmp_;
    std::atomic<NTSTATUS> lastStatus_{STATUS_SUCCESS};
    std::atomic<ULONG> lastReturned_{0};
};

} // namespace streamclass
