// What libzeldcam promises about threads: a control may be set from one thread while another takes
// frames, and a stream may be paused and started again from one thread while another waits in Next.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <zeldcam/zeldcam.h>

namespace {

using namespace std::chrono_literals;

// A reader thread takes frames with 20 ms waits until told to stop. Meanwhile this thread sets and
// reads back brightness twenty times, pauses and restarts the stream every fifth round, and reads
// the drop count. At least ten frames must arrive, with strictly increasing numbers.
TEST(ClientThreads, ControlsAndStateChangeWhileAnotherThreadTakesFrames) {
    const std::filesystem::path state =
        std::filesystem::temp_directory_path() / ("zeldcam-client-threads-" + std::to_string(::getpid()));
    std::filesystem::remove_all(state);
    {
        const auto system =
            zeldcam::System::Open({.cameras = {"mono-fixed"}, .stateDir = state.string(), .unpaced = true});
        zeldcam::Camera& camera = system->camera(0);
        const auto stream = camera.OpenStream({.fourcc = "Y800"});
        stream->Start();

        std::atomic<bool> done{false};
        std::atomic<uint64_t> frames{0};
        // Only the reader touches these until join, and join orders its writes before the checks
        // below, so they need not be atomic.
        int64_t lastNumber = -1;
        bool ordered = true;
        std::thread reader([&] {
            while (!done) {
                if (const auto frame = stream->Next(20ms)) {
                    ordered = ordered && frame->number() > lastNumber;
                    lastNumber = frame->number();
                    ++frames;
                }
            }
        });
        for (int round = 0; round < 20; ++round) {
            camera.SetControl("brightness", round * 10);
            EXPECT_EQ(camera.control("brightness")->value, round * 10);
            if (round % 5 == 4) {
                stream->Pause();
                stream->Start();
            }
            (void)stream->drops();
        }
        // Waits up to 1000 × 10 ms, that is 10 s, for ten frames before stopping the reader.
        for (int wait = 0; wait < 1000 && frames < 10; ++wait)
            std::this_thread::sleep_for(10ms);
        done = true;
        reader.join();
        EXPECT_GE(frames.load(), 10u);
        EXPECT_TRUE(ordered) << "picture numbers only grow";
    }
    // Removes the state directory once the System has closed at the end of the block above.
    std::filesystem::remove_all(state);
}

} // namespace
