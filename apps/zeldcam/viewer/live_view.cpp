/*
 * Runs one camera's stream for the viewer. The constructor opens the system and camera, and Open
 * replaces the stream and starts a reading thread. ReadFrames hands each full frame to Show, which
 * converts it into picture_ and updates counters_, and to WriteFiles, which serves pending
 * snapshot and recording requests. The GUI thread reads the picture and counters under
 * pictureLock_ and posts file requests under filesLock_. The reader must be stopped before stream_
 * changes or goes, which Open and the destructor both do first.
 */
#include "apps/zeldcam/viewer/live_view.h"

#include "apps/zeldcam/viewer/display_picture.h"

namespace zeldcam::app {
namespace {

// How long the reader waits for a frame before it looks at its stop flag again.
constexpr auto kFrameWait = std::chrono::milliseconds(100);
// The measured rate spans this many of the latest frames.
constexpr size_t kRateWindow = 30;

// Times are in 100 ns units: 30 times spanning 29 intervals of 333333 give 29e7/9666657, about 30
// fps. Fewer than two times, or a span that does not grow, give 0.
double RateOf(const std::deque<int64_t>& times) {
    if (times.size() < 2 || times.back() <= times.front()) {
        return 0;
    }
    return double(times.size() - 1) * 1e7 / double(times.back() - times.front());
}

DeliveredFrame DeliveredOf(const Frame& frame) {
    const StreamFormat& format = frame.format();
    return {frame.data(), uint32_t(frame.size()), FourccCode(format.fourcc),
            format.width, format.height,          format.stride};
}

double FramesPerSecondOf(const StreamFormat& format) {
    // The interval is in 100 ns units, so 333333 gives about 30; a format with no interval is
    // recorded at 30.
    return format.interval > 0 ? 1e7 / double(format.interval) : 30;
}

} // namespace

LiveView::LiveView(const std::string& camera, const std::string& stateDir, PictureReady pictureReady)
    : pictureReady_(std::move(pictureReady)) {
    // A failure leaves camera_ null and its message in error_; Open later throws that message as a
    // Driver error.
    try {
        system_ = System::Open({.cameras = {camera}, .stateDir = stateDir});
        camera_ = &system_->camera(0);
    } catch (const zeldcam::Error& error) {
        error_ = error.what();
    }
}

LiveView::~LiveView() {
    StopReading();
    stream_.reset(); // every read is back before the camera goes
}

void LiveView::Open(uint32_t index, uint32_t width, uint32_t height, int64_t interval) {
    // The reader holds a reference into stream_, so it must be joined before the stream is reset.
    StopReading();
    StopRecording(); // a recording keeps one geometry
    running_ = false;
    stream_.reset();
    {
        // Counters and rate history restart for the new format, under the lock the GUI thread
        // reads them with.
        std::lock_guard hold(pictureLock_);
        counters_ = {};
        recentTimes_.clear();
    }
    if (camera_ == nullptr)
        throw zeldcam::Error(zeldcam::Error::Kind::Driver, error_);
    StreamRequest request{.size = Size{width, height}, .format = index};
    // Zero leaves the interval unset, so the format's own rate applies.
    if (interval > 0)
        request.interval = interval;
    std::unique_ptr<zeldcam::Stream> stream = camera_->OpenStream(request);
    // A format the viewer cannot convert is refused before stream_ takes it, so the local stream
    // is discarded and IsOpen stays false.
    if (!DisplayableFourcc(FourccCode(stream->format().fourcc)))
        throw zeldcam::Error(zeldcam::Error::Kind::Request, "the viewer cannot show this format");
    stream_ = std::move(stream);
    {
        std::lock_guard hold(pictureLock_);
        const StreamFormat& format = stream_->format();
        picture_.width = format.width;
        picture_.height = format.height;
        // The picture starts black with number 0, so OnDraw shows nothing until the first frame.
        picture_.pixels.assign(size_t(format.width) * format.height, 0);
        picture_.number = 0;
    }
    // Reading starts before Run; the reader just waits in Next until frames come. If Run fails,
    // the stream stays open with its reader, and the error is thrown as a Driver error.
    StartReading();
    if (std::string error = Run(); !error.empty())
        throw zeldcam::Error(zeldcam::Error::Kind::Driver, error);
}

std::string LiveView::Run() {
    if (!stream_)
        return "no format is open";
    try {
        stream_->Start();
    } catch (const zeldcam::Error& error) {
        return error.what();
    }
    // running_ is set only once Start has succeeded.
    running_ = true;
    std::lock_guard hold(pictureLock_);
    recentTimes_.clear(); // the pause is no frame interval
    return {};
}

std::string LiveView::Pause() {
    if (!stream_)
        return "no format is open";
    try {
        stream_->Pause();
    } catch (const zeldcam::Error& error) {
        return error.what();
    }
    running_ = false;
    return {};
}

ViewCounters LiveView::Counters() {
    // The drops come from the stream, read outside pictureLock_.
    const Drops drops = stream_ ? stream_->drops() : Drops{};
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
    // Only one snapshot is pending at a time; a second request before the next frame replaces the
    // path.
    snapshotPath_ = path;
}

void LiveView::StartRecording(const std::string& path) {
    std::lock_guard hold(filesLock_);
    // A file already being written is closed without news, and the next frame opens a new one at
    // `path`.
    recording_.reset();
    recordingPath_ = path;
}

void LiveView::StopRecording() {
    std::lock_guard hold(filesLock_);
    if (recording_) {
        // News is set only when a file was actually opened.
        recording_.reset();
        fileNews_ = "wrote " + recordingPath_;
    }
    recordingPath_.clear();
}

bool LiveView::Recording() {
    std::lock_guard hold(filesLock_);
    // True from the request on, even before the first recorded frame opens the file.
    return !recordingPath_.empty();
}

std::string LiveView::FileNews() {
    std::lock_guard hold(filesLock_);
    return fileNews_;
}

void LiveView::StartReading() {
    // Cleared before the thread starts. reader_ must not be joinable here, since assigning to a
    // joinable std::thread terminates the program; that is why Open stops reading first.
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
    zeldcam::Stream& stream = *stream_;
    // Computed once, since the format cannot change while this thread runs.
    const size_t frameBytes = FrameBytesOf(stream.format());
    while (!stopReading_) {
        std::optional<Frame> frame;
        try {
            // A timeout returns empty, so the stop flag is checked at least every kFrameWait.
            frame = stream.Next(kFrameWait);
        } catch (const zeldcam::Error&) {
            // The stream cannot go on until it is started again; the status line shows the drops.
            std::this_thread::sleep_for(kFrameWait);
            continue;
        }
        if (!frame) {
            continue;
        }
        // A short frame is only counted; it is released without touching the picture or the files.
        if (frame->size() < frameBytes) {
            std::lock_guard hold(pictureLock_);
            ++counters_.shortFrames;
        } else {
            Show(*frame);
            WriteFiles(*frame);
        }
        // The driver's buffer goes back only after the picture and the files have taken what they
        // need from it.
        frame->Release();
        // Called after every delivered frame, short ones included.
        if (pictureReady_) {
            pictureReady_();
        }
    }
}

// Reading thread. The one copy of the frame: the driver's buffer into the picture.
void LiveView::Show(const Frame& frame) {
    std::lock_guard hold(pictureLock_);
    // The picture's width serves as its stride, as its rows are packed.
    ConvertForDisplay(frame.format(), frame.data(), picture_.pixels.data(), picture_.width);
    ++counters_.delivered;
    // number counts delivered frames, so it is 1 for the first.
    picture_.number = counters_.delivered;
    counters_.lastPresentationTime = frame.time();
    counters_.lastPictureNumber = frame.number();
    recentTimes_.push_back(frame.time());
    // At most kRateWindow times are kept, dropping the oldest first.
    if (recentTimes_.size() > kRateWindow) {
        recentTimes_.pop_front();
    }
    counters_.framesPerSecond = RateOf(recentTimes_);
}

// Reading thread.
void LiveView::WriteFiles(const Frame& frame) {
    // filesLock_ stays held through the file writes, so GUI calls such as Recording or
    // StopRecording wait for the current write.
    std::lock_guard hold(filesLock_);
    const DeliveredFrame delivered = DeliveredOf(frame);
    if (!snapshotPath_.empty()) {
        // A snapshot is written once and its path cleared, whether or not the write worked.
        const std::string error = WriteFrameFile(snapshotPath_, Container::Png, delivered);
        fileNews_ = error.empty() ? "wrote " + snapshotPath_ : error;
        snapshotPath_.clear();
    }
    if (recordingPath_.empty()) {
        return;
    }
    std::string error;
    // The recording opens on its first frame, so it takes that frame's size and rate.
    if (!recording_) {
        recording_ = std::make_unique<Y4mStream>();
        error = recording_->Open(recordingPath_, delivered, FramesPerSecondOf(frame.format()));
        fileNews_ = "recording " + recordingPath_;
    }
    if (error.empty()) {
        error = recording_->Write(delivered);
    }
    // A failed open or write ends the recording, so Recording turns false and the news holds the
    // error.
    if (!error.empty()) {
        fileNews_ = error;
        recording_.reset();
        recordingPath_.clear();
    }
}

} // namespace zeldcam::app
