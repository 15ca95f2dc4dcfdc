// The viewer's stream, without any toolkit: one camera's capture pin opened as `zeldcam capture`
// opens it, a reading thread that takes every delivered frame, converts it once into the picture
// the window draws, writes snapshots and recordings, and counts what it saw.
//
// Threads: every public call is made on one thread (the GUI thread); frames are read on the
// viewer's own reading thread, which calls back into the toolkit only through `PictureReady`.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "apps/zeldcam/frame_files.h"
#include "zeldcam/zeldcam.h"

namespace zeldcam::app {

// What the status line shows.
struct ViewCounters {
    // Frames shown since the format was opened (pausing keeps them), and the rate measured from
    // the presentation times of the latest ones.
    uint64_t delivered = 0;
    double framesPerSecond = 0;
    // The latest frame's presentation time (100 ns) and picture number.
    int64_t lastPresentationTime = 0;
    int64_t lastPictureNumber = 0;
    uint64_t shortFrames = 0; // delivered with fewer bytes than the format needs, not shown
    Drops drops;              // the driver's own counts
};

// The latest picture, 32-bit pixels as cairo's RGB24 holds them, top row first, rows packed.
struct DisplayPicture {
    std::vector<uint32_t> pixels;
    uint32_t width = 0, height = 0;
    uint64_t number = 0; // which delivered frame it is (1 is the first); 0: none yet
};

class LiveView {
public:
    // Called on the reading thread after each new picture; it must only hand the news over to
    // the GUI thread (it runs while the GUI thread may be waiting for the reader to stop).
    using PictureReady = std::function<void()>;

    // Starts `camera` (a built-in profile or a profile file) with its settings in `stateDir`. A
    // failure is in Error() and nothing opens.
    LiveView(const std::string& camera, const std::string& stateDir, PictureReady pictureReady);
    // Stops reading, then STOP and close: every read is back before the camera goes.
    ~LiveView();
    LiveView(const LiveView&) = delete;
    LiveView& operator=(const LiveView&) = delete;

    const std::string& Error() const { return error_; }
    // The camera, or null when it did not start (Error says why).
    zeldcam::Camera* Camera() const { return camera_; }
    bool IsOpen() const { return stream_ != nullptr; }
    // What the open stream delivers (IsOpen only).
    const StreamFormat& Format() const { return stream_->format(); }

    // Opens format `index` at the size and interval asked for (0: the format's own) and runs it.
    // Whatever was open stops first and the counters start again. Throws zeldcam::Error as
    // Camera::OpenStream does: a Request error for a size or rate the format does not take.
    void Open(uint32_t index, uint32_t width, uint32_t height, int64_t interval);
    // RUN or PAUSE; the counters and the picture stay. Empty on success.
    std::string Run();
    std::string Pause();
    bool Running() const { return running_; }

    ViewCounters Counters();
    // Calls `draw` with the latest picture, which stays unchanged while it runs.
    void WithPicture(const std::function<void(const DisplayPicture&)>& draw);

    // The next delivered frame goes into a PNG file at `path` (as `zeldcam capture` writes it).
    void TakeSnapshot(const std::string& path);
    // Every frame from the next one on goes into a YUV4MPEG2 file, until StopRecording.
    void StartRecording(const std::string& path);
    void StopRecording();
    bool Recording();
    // What the latest snapshot or recording did: "wrote PATH", or why it failed; empty before.
    std::string FileNews();

private:
    void StartReading();
    void StopReading();
    void ReadFrames();
    void Show(const zeldcam::Frame& frame);
    void WriteFiles(const zeldcam::Frame& frame);

    std::string error_;
    std::unique_ptr<System> system_;
    zeldcam::Camera* camera_ = nullptr;       // system_'s, while it lives
    std::unique_ptr<zeldcam::Stream> stream_; // GUI thread; the reader uses it while it runs
    PictureReady pictureReady_;
    bool running_ = false; // GUI thread only

    // The reading thread, and the flag that ends it.
    std::thread reader_;
    std::atomic<bool> stopReading_{false};

    // pictureLock_ guards picture_ and counters_ (the reading thread writes, the GUI thread reads).
    std::mutex pictureLock_;
    DisplayPicture picture_;
    ViewCounters counters_;
    std::deque<int64_t> recentTimes_; // presentation times of the latest frames, for the rate

    // filesLock_ guards the snapshot and recording requests, the open recording and the news.
    std::mutex filesLock_;
    std::string snapshotPath_;             // empty: none asked for
    std::string recordingPath_;            // empty: not recording
    std::unique_ptr<Y4mStream> recording_; // open once the first recorded frame came
    std::string fileNews_;
};

} // namespace zeldcam::app
