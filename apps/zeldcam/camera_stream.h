// One camera of the simulated bus streaming to a client in this process (the GStreamer element,
// the live viewer), through the same user-mode filter and pin an application uses: the whole stack
// started in process, the pin's published ranges as the client's offer, a format chosen by the
// driver's own data intersection and open, and the frames coming back with their times and
// numbers.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "apps/zeldcam/camera_controls.h"
#include "apps/zeldcam/delivery_watch.h"
#include "apps/zeldcam/simulated_system.h"
#include "platform/com/com_ptr.h"
#include "platform/streamclass/capture_filter.h"
#include "platform/streamclass/capture_pin.h"

namespace zeldcam::app {

// One published range as a client offers it.
struct OfferedRange {
    uint32_t index = 0;
    uint32_t fourcc = 0;
    int32_t minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0;
    int32_t stepX = 0, stepY = 0;  // 0 for a fixed size
    int32_t width = 0, height = 0; // the range's own size
    int64_t avgInterval = 0;
    // Frame intervals (100 ns) the camera runs at: the list at the range's own size, shortest first;
    // for a scalable range also the shortest at its smallest size (a rate range from there).
    std::vector<int64_t> intervals;
    int64_t shortestAtSmallest = 0;
    int64_t longest = 0;
};

// What the stream delivers, fixed at open.
struct StreamFormat {
    uint32_t fourcc = 0;
    uint32_t width = 0, height = 0;
    uint32_t lineBytes = 0; // unpadded rows as the driver writes them
    bool bottomUp = false;  // RGB rows come last row first
    int64_t interval = 0;   // 100 ns
};

// One delivered frame, valid until Release.
struct StreamFrame {
    size_t slot = 0;
    const uint8_t* data = nullptr;
    uint32_t bytes = 0;
    int64_t presentationTime = 0; // 100 ns on the stream's master clock
    int64_t duration = 0;         // 100 ns
    int64_t pictureNumber = 0;
    int64_t dropCount = 0; // frames the driver dropped since RUN
};

// Frames the driver dropped since the pin last left STOP, by reason.
struct StreamDrops {
    uint64_t total = 0;     // every frame lost, or the driver's estimate
    uint64_t noRequest = 0; // no read request was pending
    uint64_t queue = 0;     // no free frame copy (converted streams)
    uint64_t data = 0;      // fewer bytes arrived than a camera frame needs
};

// The one copy the element makes: a delivered frame into a downstream buffer whose rows are
// `stride` bytes apart, turned top-down when the driver wrote it bottom-up.
void CopyTopDown(const StreamFormat& format, const uint8_t* frame, uint32_t stride, uint8_t* out);

class CameraStream {
public:
    // Starts the camera (a built-in profile or a profile file) with its settings kept in `stateDir`.
    // Throws nothing: a failure is in Error() and the stream offers nothing.
    CameraStream(const std::string& camera, const std::string& stateDir);
    ~CameraStream();
    CameraStream(const CameraStream&) = delete;
    CameraStream& operator=(const CameraStream&) = delete;

    const std::string& Error() const { return error_; }
    const std::vector<OfferedRange>& Ranges() const { return ranges_; }
    CameraControls* Controls() { return controls_.get(); }
    // The camera as the survey saw it (vendor, model, profile).
    const CameraReport& Camera() const { return camera_; }
    // The capture filter a property frame's pages talk to; null when the camera did not start.
    streamclass::CaptureFilter* Filter() const { return filter_.Get(); }

    // The frame intervals (100 ns, shortest first) range `index` runs at with frames of
    // `width` x `height`; empty when the driver lists none.
    std::vector<int64_t> IntervalsAt(uint32_t index, uint32_t width, uint32_t height);

    // Opens the pin on range `index` at the size and interval asked for (the driver's intersection
    // decides what it becomes) and queues the read buffers in PAUSE. Closes an open pin first.
    // Empty on success, else a message naming the format and the status.
    std::string Open(uint32_t index, uint32_t width, uint32_t height, int64_t interval);
    bool IsOpen() const { return static_cast<bool>(pin_); }
    const StreamFormat& Format() const { return format_; }

    // KSSTATE_RUN, PAUSE or STOP; empty on success. Reads the driver failed are sent again.
    std::string SetState(KSSTATE state);
    // The next frame, or nothing within `timeout`. Reads the driver completed without a frame are
    // sent back here, unless they say the stream cannot go on: Trouble() then says why, and they
    // wait for the next state change. Thread: one reader, while others may change the state.
    std::optional<StreamFrame> Next(std::chrono::milliseconds timeout);
    std::string Trouble() const;
    void Release(const StreamFrame& frame);
    // What the driver counted for the open pin (zeros when none is open). Thread: any, while no
    // other thread opens or closes the pin.
    StreamDrops Drops();
    // Closes the pin (every read is back first).
    void Close();

private:
    std::string error_;
    std::unique_ptr<SimulatedSystem> system_;
    CameraReport camera_;
    std::vector<OfferedRange> ranges_;
    ComPtr<streamclass::CaptureFilter> filter_;
    std::unique_ptr<CameraControls> controls_;
    std::unique_ptr<streamclass::CapturePin> pin_;
    StreamFormat format_;
    // The reader judges completions while another thread may change the state (a viewer's window).
    mutable std::mutex watchLock_; // guards watch_, trouble_ and heldSlots_
    DeliveryWatch watch_;
    std::string trouble_;
    std::vector<size_t> heldSlots_; // reads kept back since the stream failed
};

} // namespace zeldcam::app
