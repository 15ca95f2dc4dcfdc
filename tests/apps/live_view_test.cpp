// The viewer's stream without a display, as the thread sanitizer runs it: the reading thread
// converting frames while this thread reads the picture and the counters, pauses, resumes and
// switches formats, and a close that stops the reader and gives back everything the stack took.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "apps/zeldcam/viewer/live_view.h"
#include "platform/kernel/pool.h"

namespace zeldcam::app {
namespace {

namespace fs = std::filesystem;

// Waits, a bounded while, until the view has shown `frames` frames.
bool WaitForFrames(LiveView& view, uint64_t frames) {
    for (int attempt = 0; attempt < 3000 && view.Counters().delivered < frames; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return view.Counters().delivered >= frames;
}

TEST(LiveView, ReaderAndCallerShareThePictureAndCountersAcrossPauseAndFormatChanges) {
    const fs::path dir = fs::temp_directory_path() / ("zeldcam-live-view-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const size_t blocks = pool::OutstandingBlocks();
    {
        std::atomic<uint64_t> ready{0};
        LiveView view("mono-fixed", (dir / "state").string(), [&ready] { ++ready; });
        ASSERT_EQ(view.Error(), "");
        ASSERT_NO_THROW(view.Open(0, 640, 480, 0));
        EXPECT_EQ(view.Format().interval, view.Camera()->formats().front().interval)
            << "no interval asked: the range's own, as zeldcam capture takes it";
        EXPECT_TRUE(view.Running());
        ASSERT_TRUE(WaitForFrames(view, 5));
        view.WithPicture([](const DisplayPicture& picture) {
            EXPECT_EQ(picture.width, 640u);
            EXPECT_GE(picture.number, 5u);
            EXPECT_EQ(picture.pixels.at(4 * 640 + 4), 0u) << "a frame-number block, top left";
        });

        ASSERT_EQ(view.Pause(), "");
        const uint64_t paused = view.Counters().delivered;
        ASSERT_EQ(view.Run(), "");
        ASSERT_TRUE(WaitForFrames(view, paused + 3)) << "the counters carry on";

        const uint64_t shown = view.Counters().delivered;
        ASSERT_NO_THROW(view.Open(0, 640, 480, 333333));
        EXPECT_GE(ready.load(), shown) << "every picture was announced before the reader stopped";
        EXPECT_LT(view.Counters().delivered, paused) << "a new format starts the counters again";
        ASSERT_TRUE(WaitForFrames(view, 2));
        EXPECT_EQ(view.Format().interval, 333333);
        EXPECT_GT(pool::OutstandingBlocks(), blocks);
    }
    EXPECT_EQ(pool::OutstandingBlocks(), blocks);
    fs::remove_all(dir);
}

} // namespace
} // namespace zeldcam::app
