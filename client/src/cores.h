// What stands behind the public System, Camera and Stream: the embedded stack started in this
// process, each camera's capture filter and controls, and an open capture pin.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "client/src/camera_controls.h"
#include "client/src/delivery_watch.h"
#include "client/src/simulated_system.h"
#include "platform/com/com_ptr.h"
#include "platform/streamclass/capture_filter.h"
#include "platform/streamclass/capture_pin.h"
#include "zeldcam/camera.h"
#include "zeldcam/stream.h"
#include "zeldcam/system.h"

namespace zeldcam::detail {

// An open pin and what it delivers. Shared by its Stream and the frames it handed out: the pin
// closes when the last of them goes, so a frame's data stays where it is until it is released.
class StreamCore {
public:
    // The system and the camera's node, for the driver's counts; both outlive the core.
    StreamCore(std::unique_ptr<streamclass::CapturePin> pin, StreamFormat format,
               stack::SimulatedSystem& system, size_t node);
    ~StreamCore(); // STOP and close: every read is back first

    const StreamFormat& format() const { return format_; }
    void SetState(KSSTATE state);
    bool Running() const;
    std::optional<Frame> Next(const std::shared_ptr<StreamCore>& self, std::chrono::milliseconds timeout);
    // Gives a frame's buffer back to the driver (unless the stream was closed meanwhile).
    void Release(size_t slot);
    Drops drops() const;
    // The Stream is gone: no read goes back to the driver from now on.
    void Retire();

private:
    void StopPin(); // with lock_ held, or from the destructor

    std::unique_ptr<streamclass::CapturePin> pin_;
    const StreamFormat format_;
    stack::SimulatedSystem& system_;
    const size_t node_;
    // The reader judges completions while another thread may change the state.
    mutable std::mutex lock_;      // guards state_, retired_, watch_, trouble_ and heldSlots_
    KSSTATE state_ = KSSTATE_STOP; // as the pin opened
    bool retired_ = false;
    stack::DeliveryWatch watch_;
    std::string trouble_;
    std::vector<size_t> heldSlots_; // reads kept back since the stream failed
};

class CameraCore {
public:
    CameraCore(stack::SimulatedSystem& system, const stack::CameraReport& report, CameraIdentity identity);
    ~CameraCore();

    const CameraIdentity& identity() const { return identity_; }
    const std::vector<Format>& formats() const { return formats_; }
    std::vector<int64_t> IntervalsAt(uint32_t format, Size size) const;
    std::vector<int64_t> FrameIntervals(uint32_t format, Size size) const;
    stack::CameraControls& controls() const { return *controls_; }
    streamclass::CaptureFilter* filter() const { return filter_.Get(); }
    std::shared_ptr<StreamCore> Open(const StreamRequest& request);

private:
    const Format& Choose(const StreamRequest& request) const;
    void Check(const Format& format, const StreamRequest& request) const;

    stack::SimulatedSystem& system_;
    const stack::CameraReport report_;
    const CameraIdentity identity_;
    std::vector<Format> formats_;
    ComPtr<streamclass::CaptureFilter> filter_;
    std::unique_ptr<stack::CameraControls> controls_;
};

class SystemCore {
public:
    explicit SystemCore(const SystemOptions& options);
    ~SystemCore();

    std::vector<CameraIdentity> identities;
    std::vector<std::string> warnings;
    // Declared before the cameras: they go first.
    std::unique_ptr<stack::SimulatedSystem> system;
    std::vector<std::unique_ptr<Camera>> cameras; // null for a camera that did not start
};

} // namespace zeldcam::detail
