/*
 * Opens one simulated camera as an application would and delivers its frames. The constructor
 * starts the simulated system, records the camera's offered ranges and builds a capture filter
 * with controls over it. Open negotiates a format through data intersection, opens the capture
 * pin, pauses it and queues reads; Next hands out completed frames, which the caller returns with
 * Release. SetState, Next and Trouble share the watch, the trouble text and the held slots under
 * watchLock_. Close and the destructor tear down in the reverse order of building.
 */
#include "apps/zeldcam/camera_stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "apps/zeldcam/negotiation.h"
#include "driver_src/device/device_extension.h"
#include "driver_src/stream/stream_extension.h"
#include "sim/camera_profile.h"

namespace zeldcam::app {
namespace {

// Reads kept with the driver at least, whatever the pin's framing asks for: enough that a slow
// pipeline does not starve the driver at once.
constexpr ULONG kMinimumReads = 8;

// These formats store rows from the bottom of the picture up, which CopyTopDown reverses.
bool IsBottomUp(uint32_t fourcc) {
    return fourcc == FourccCode("RGB3") || fourcc == FourccCode("RGB4");
}

OfferedRange Offer(SimulatedSystem& system, size_t node, const RangeView& range) {
    OfferedRange offered;
    offered.index = range.index;
    offered.fourcc = FourccCode(range.fourcc);
    offered.minWidth = range.minWidth, offered.maxWidth = range.maxWidth;
    offered.minHeight = range.minHeight, offered.maxHeight = range.maxHeight;
    if (range.Scalable()) {
        offered.stepX = range.granularityX, offered.stepY = range.granularityY;
    }
    offered.width = range.width, offered.height = range.height;
    offered.avgInterval = range.avgInterval;
    offered.longest = range.maxInterval;
    // Intervals are listed at the range's own size, then sorted and deduplicated, so 333333,
    // 166666, 333333 becomes 166666, 333333. When none are listed, the range's average interval
    // stands in.
    FrameIntervalsOf(system, node, range.index, {uint32_t(range.width), uint32_t(range.height)},
                     offered.intervals);
    std::sort(offered.intervals.begin(), offered.intervals.end());
    offered.intervals.erase(std::unique(offered.intervals.begin(), offered.intervals.end()),
                            offered.intervals.end());
    if (offered.intervals.empty() && range.avgInterval > 0) {
        offered.intervals.push_back(range.avgInterval);
    }
    // This is the first listed interval, or the range's minimum when none are listed. For a
    // scalable range it is replaced by the shortest interval at the minimum size, when that query
    // succeeds and lists any.
    offered.shortestAtSmallest = offered.intervals.empty() ? range.minInterval : offered.intervals.front();
    if (range.Scalable()) {
        std::vector<int64_t> smallest;
        if (NT_SUCCESS(FrameIntervalsOf(system, node, range.index,
                                        {uint32_t(range.minWidth), uint32_t(range.minHeight)}, smallest)) &&
            !smallest.empty()) {
            offered.shortestAtSmallest = *std::min_element(smallest.begin(), smallest.end());
        }
    }
    return offered;
}

// An interval of 0 asks for the range's own, as `zeldcam capture` does without --fps: the same
// arguments give the same stream whichever program opens it.
std::optional<int64_t> AskedInterval(int64_t interval) {
    return interval > 0 ? std::optional<int64_t>(interval) : std::nullopt;
}

} // namespace

void CopyTopDown(const StreamFormat& format, const uint8_t* frame, uint32_t stride, uint8_t* out) {
    // Copies min(lineBytes, stride) bytes of each row, so a wider stride leaves its padding
    // untouched. Source rows are lineBytes apart and output rows stride apart; for a bottom-up
    // picture of height 480, output row 0 comes from source row 479.
    const uint32_t row = std::min(format.lineBytes, stride);
    for (uint32_t y = 0; y < format.height; ++y) {
        const uint32_t source = format.bottomUp ? format.height - 1 - y : y;
        std::memcpy(out + size_t(y) * stride, frame + size_t(source) * format.lineBytes, row);
    }
}

CameraStream::CameraStream(const std::string& camera, const std::string& stateDir) {
    try {
        // A camera profile that fails to load leaves error_ set and no system, which IntervalsAt
        // answers as empty and Open as refused.
        system_ = std::make_unique<SimulatedSystem>(std::vector<std::string>{camera}, stateDir);
    } catch (const sim::ProfileError& error) {
        error_ = error.what();
        return;
    }
    const auto reports = system_->Survey();
    // Only the first surveyed camera is used, and an empty survey is reported as no such device.
    if (reports.empty() || !NT_SUCCESS(reports.front().startStatus)) {
        error_ = "the camera " + camera + " did not start (" +
                 StatusName(reports.empty() ? STATUS_NO_SUCH_DEVICE : reports.front().startStatus) + ")";
        return;
    }
    camera_ = reports.front();
    for (const RangeView& range : camera_.ranges) {
        ranges_.push_back(Offer(*system_, camera_.node, range));
    }
    // Attach takes over the reference that Create returned. CameraControls takes its own reference
    // on the filter, so it is built after filter_ and released before it.
    filter_ = ComPtr<streamclass::CaptureFilter>::Attach(
        streamclass::CaptureFilter::Create(system_->Host(), system_->DeviceOf(camera_.node)));
    controls_ = std::make_unique<CameraControls>(filter_.Get());
}

CameraStream::~CameraStream() {
    // The order matters: the pin closes first, then the controls and the filter drop their
    // references, and the system goes last.
    Close();
    controls_.reset();
    filter_.Reset();
    system_.reset(); // the driver stores the camera's settings as it shuts down
}

std::vector<int64_t> CameraStream::IntervalsAt(uint32_t index, uint32_t width, uint32_t height) {
    std::vector<int64_t> intervals;
    // The list is sorted and free of repeats; it is empty when there is no system or the query
    // fails.
    if (system_ && NT_SUCCESS(FrameIntervalsOf(*system_, camera_.node, index, {width, height}, intervals))) {
        std::sort(intervals.begin(), intervals.end());
        intervals.erase(std::unique(intervals.begin(), intervals.end()), intervals.end());
    } else {
        intervals.clear();
    }
    return intervals;
}

std::string CameraStream::Open(uint32_t index, uint32_t width, uint32_t height, int64_t interval) {
    // Any open pin is closed first, so a failed Open leaves the stream closed.
    Close();
    const auto range = std::find_if(camera_.ranges.begin(), camera_.ranges.end(),
                                    [index](const RangeView& r) { return r.index == index; });
    if (!system_ || range == camera_.ranges.end()) {
        return "the camera publishes no range " + std::to_string(index);
    }
    const std::string what = range->fourcc + " " + std::to_string(width) + "x" + std::to_string(height);
    std::vector<uint8_t> format;
    // The driver picks the exact format from the range, the asked size and the optional interval,
    // and the pin opens with that result buffer.
    NTSTATUS status = IntersectRange(*system_, camera_.node, *range,
                                     {FrameSize{width, height}, AskedInterval(interval)}, format);
    if (!NT_SUCCESS(status)) {
        return "the driver refused " + what + " (data intersection: " + StatusName(status) + ")";
    }
    status = streamclass::CapturePin::Open(system_->Host(), system_->DeviceOf(camera_.node), format, &pin_);
    if (!NT_SUCCESS(status)) {
        pin_.reset();
        return "the pin did not open with " + what + " (" + StatusName(status) + ")";
    }
    // The intersection result is read as a video-info data format. biHeight may be negative for
    // top-down pictures, hence the absolute value. lineBytes is bits per pixel times width over 8:
    // 24-bit at 640 wide gives 1920.
    const auto& chosen = *reinterpret_cast<const KS_DATAFORMAT_VIDEOINFOHEADER*>(format.data());
    const KS_BITMAPINFOHEADER& bitmap = chosen.VideoInfoHeader.bmiHeader;
    format_.fourcc = FourccCode(range->fourcc);
    format_.width = uint32_t(bitmap.biWidth);
    format_.height = uint32_t(std::abs(bitmap.biHeight));
    format_.lineBytes = uint32_t(uint64_t(bitmap.biBitCount) * format_.width / 8);
    format_.bottomUp = IsBottomUp(format_.fourcc);
    format_.interval = chosen.VideoInfoHeader.AvgTimePerFrame;

    KSALLOCATOR_FRAMING framing{};
    ULONG returned = 0;
    // The pin's allocator framing is queried before pausing; if the query fails, only
    // kMinimumReads applies.
    const bool framed =
        NT_SUCCESS(pin_->GetProperty(KSPROPSETID_Connection, KSPROPERTY_CONNECTION_ALLOCATORFRAMING, &framing,
                                     sizeof(framing), &returned));
    if (std::string error = SetState(KSSTATE_PAUSE); !error.empty()) {
        Close();
        return error;
    }
    // Reads are queued once the pin reaches pause, each sized for one whole image. A framing that
    // asks for 4 frames still gives 8, and one that asks for 12 gives 12.
    pin_->QueueReads(std::max(framed ? framing.Frames : 0, kMinimumReads), bitmap.biSizeImage);
    return {};
}

std::string CameraStream::SetState(KSSTATE state) {
    if (!pin_) {
        return "the pin is not open";
    }
    const NTSTATUS status = pin_->SetState(state);
    if (!NT_SUCCESS(status))
        return "the pin refused the state change (" + StatusName(status) + ")";
    // The driver takes reads again once the state changed.
    std::lock_guard hold(watchLock_);
    // The watch and the trouble text start over with the new state, and every slot held back by
    // Next is requeued. A refused change leaves them all as they were.
    watch_.Reset();
    trouble_.clear();
    for (size_t slot : heldSlots_)
        pin_->Requeue(slot);
    heldSlots_.clear();
    return {};
}

std::string CameraStream::Trouble() const {
    std::lock_guard hold(watchLock_);
    return trouble_;
}

std::optional<StreamFrame> CameraStream::Next(std::chrono::milliseconds timeout) {
    streamclass::CapturedFrame captured;
    // Nothing is returned when no pin is open or no frame arrives within the timeout.
    if (!pin_ || !pin_->NextFrame(&captured, timeout)) {
        return std::nullopt;
    }
    {
        std::lock_guard hold(watchLock_);
        // The watch judges each completion status, and its latest non-empty complaint replaces
        // trouble_.
        if (std::string trouble = watch_.Completed(captured.status); !trouble.empty())
            trouble_ = trouble;
        if (captured.status != STATUS_SUCCESS) {
            // While trouble is recorded, failed slots are held back instead of requeued, until
            // SetState requeues them all.
            if (trouble_.empty())
                pin_->Requeue(captured.slot); // a short frame, or cancelled by a stop: not a frame
            else
                heldSlots_.push_back(captured.slot);
            return std::nullopt;
        }
    }
    StreamFrame frame;
    // The slot stays out of the driver's queue until the caller passes the frame to Release.
    frame.slot = captured.slot;
    frame.data = captured.data;
    frame.bytes = captured.header.DataUsed;
    frame.presentationTime = captured.header.PresentationTime.Time;
    // A frame without its own duration is given the negotiated average interval.
    frame.duration = captured.header.Duration > 0 ? captured.header.Duration : format_.interval;
    frame.pictureNumber = captured.info.PictureNumber;
    frame.dropCount = captured.info.DropCount;
    return frame;
}

void CameraStream::Release(const StreamFrame& frame) {
    if (pin_) {
        pin_->Requeue(frame.slot);
    }
}

StreamDrops CameraStream::Drops() {
    StreamDrops drops;
    if (!pin_) {
        return drops;
    }
    // Counters are read from the driver's open stream on this camera's device; with no pin or no
    // open stream they all stay zero.
    const StreamExtension* stream =
        OpenStreamOf(static_cast<DeviceExtension*>(system_->DeviceOf(camera_.node).extension));
    if (stream != nullptr) {
        drops.total = stream->Stats.DropCount.load();
        drops.noRequest = stream->Stats.SrbDrops.load();
        drops.queue = stream->Stats.QueueDrops.load();
        drops.data = stream->Stats.DataDrops.load();
    }
    return drops;
}

void CameraStream::Close() {
    if (!pin_) {
        return;
    }
    // The pin goes to pause before stop and is then closed. The watch, the trouble text and the
    // held slots are cleared so that a later Open starts fresh.
    pin_->SetState(KSSTATE_PAUSE);
    pin_->SetState(KSSTATE_STOP);
    pin_->Close();
    pin_.reset();
    watch_.Reset();
    trouble_.clear();
    heldSlots_.clear();
}

} // namespace zeldcam::app
