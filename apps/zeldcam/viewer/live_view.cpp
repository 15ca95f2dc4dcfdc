#include "apps/zeldcam/viewer/live_view.h"

#include "apps/zeldcam/viewer/display_picture.h"

namespace zeldcam::app {
namespace {

// How long the reader waits for a frame before it looks at its stop flag again.
constexpr auto kFrameWait = std::chrono::milliseconds(100);
// The measured rate spans this many of the latest frames.
constexpr size_t kRateWindow = 30;

double RateOf(const std::deque<int64_t>& times) {
    if (times.size() < 2 || times.back() <= times.front()) {
        return 0;
    }
    return double(times.size() - 1) * 1e7 / double(times.back() - times.front());
}

DeliveredFrame DeliveredOf(const StreamFrame& frame, const StreamFormat& format) {
    return {frame.data, frame.bytes, format.fourcc, format.width, format.height, format.lineBytes};
}

double FramesPerSecondOf(const StreamFormat& format) {
    return format.interval > 0 ? 1e7 / double(format.interval) : 30;
}

} // namespace

LiveView::LiveView(const std::string& camera, const std::string& stateDir, PictureReady pictureReady)
    : stream_(camera, stateDir), pictureReady_(std::move(pictureReady)) {}

LiveView::~LiveView() {
    StopReading();
    stream_.Close();
}

std::string LiveView::Open(uint32_t index, uint32_t width, uint32_t height, int64_t interval) {
    StopReading();
    StopRecording(); // a recording keeps one geometry
    running_ = false;
    {
        std::lock_guard hold(pictureLock_);
        counters_ = {};
        recentTimes_.clear();
    }
    if (std::string error = stream_.Open(index, width, height, interval); !error.empty()) {
        return error;
    }
    if (!DisplayableFourcc(stream_.Format().fourcc)) {
        stream_.Close();
        return "the viewer cannot show this format";
    }
    {
        std::lock_guard hold(pictureLock_);
        const StreamFormat& format = stream_.Format();
        picture_.width = format.width;
        picture_.height = format.height;
        picture_.pixels.assign(size_t(format.width) * format.height, 0);
        picture_.number = 0;
    }
    StartReading();
    return Run();
}

std::string LiveView::Run() {
    std::string error = stream_.SetState(KSSTATE_RUN);
    if (error.empty()) {
        running_ = true;
        std::lock_guard hold(pictureLock_);
        recentTimes_.clear(); // the pause is no frame interval
    }
    return error;
}

std::string LiveView::Pause() {
    std::string error = stream_.SetState(KSSTATE_PAUSE);
    if (error.empty()) {
        running_ = false;
    }
    return error;
}

ViewCounters LiveView::Counters() {
    const StreamDrops drops = stream_.Drops();
    std::lock_guard hold(pictureLock_);
    ViewCounters counters = counters_;
    counters.drops = drops;
    return counters;
}

void LiveView::WithPicture(const std::function<void(const DisplayPicture&)>& draw) {
    std::lock_guard hold(pictureLock_);
    draw(picture_);
}

void LiveView::TakeSnapshot(const std::string& path) {
    std::lock_guard hold(filesLock_);
    snapshotPath_ = path;
}

void LiveView::StartRecording(const std::string& path) {
    std::lock_guard hold(filesLock_);
    recording_.reset();
    recordingPath_ = path;
}

void LiveView::StopRecording() {
    std::lock_guard hold(filesLock_);
    if (recording_) {
        recording_.reset();
        fileNews_ = "wrote " + recordingPath_;
    }
    recordingPath_.clear();
}

bool LiveView::Recording() {
    std::lock_guard hold(filesLock_);
    return !recordingPath_.empty();
}

std::string LiveView::FileNews() {
    std::lock_guard hold(filesLock_);
    return fileNews_;
}

void LiveView::StartReading() {
    stopReading_ = false;
    reader_ = std::thread([this] { ReadFrames(); });
}

void LiveView::StopReading() {
    if (reader_.joinable()) {
        stopReading_ = true;
        reader_.join();
    }
}

// The reading thread: the format stays as it is while it runs (Open stops it first).
void LiveView::ReadFrames() {
    const StreamFormat format = stream_.Format();
    while (!stopReading_) {
        const auto frame = stream_.Next(kFrameWait);
        if (!frame) {
            continue;
        }
        if (frame->bytes < FrameBytesOf(format)) {
            std::lock_guard hold(pictureLock_);
            ++counters_.shortFrames;
        } else {
            Show(*frame, format);
            WriteFiles(*frame, format);
        }
        stream_.Release(*frame);
        if (pictureReady_) {
            pictureReady_();
        }
    }
}

// Reading thread. The one copy of the frame: the driver's buffer into the picture.
void LiveView::Show(const StreamFrame& frame, const StreamFormat& format) {
    std::lock_guard hold(pictureLock_);
    ConvertForDisplay(format, frame.data, picture_.pixels.data(), picture_.width);
    ++counters_.delivered;
    picture_.number = counters_.delivered;
    counters_.lastPresentationTime = frame.presentationTime;
    counters_.lastPictureNumber = frame.pictureNumber;
    recentTimes_.push_back(frame.presentationTime);
    if (recentTimes_.size() > kRateWindow) {
        recentTimes_.pop_front();
    }
    counters_.framesPerSecond = RateOf(recentTimes_);
}

// Reading thread.
void LiveView::WriteFiles(const StreamFrame& frame, const StreamFormat& format) {
    std::lock_guard hold(filesLock_);
    const DeliveredFrame delivered = DeliveredOf(frame, format);
    if (!snapshotPath_.empty()) {
        const std::string error = WriteFrameFile(snapshotPath_, Container::Png, delivered);
        fileNews_ = error.empty() ? "wrote " + snapshotPath_ : error;
        snapshotPath_.clear();
    }
    if (recordingPath_.empty()) {
        return;
    }
    std::string error;
    if (!recording_) {
        recording_ = std::make_unique<Y4mStream>();
        error = recording_->Open(recordingPath_, delivered, FramesPerSecondOf(format));
        fileNews_ = "recording " + recordingPath_;
    }
    if (error.empty()) {
        error = recording_->Write(delivered);
    }
    if (!error.empty()) {
        fileNews_ = error;
        recording_.reset();
        recordingPath_.clear();
    }
}

} // namespace zeldcam::app
