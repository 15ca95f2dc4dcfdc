// The bus resets "zeldcam capture --bus-resets" provokes: when each is due, and which missing frames
// it is charged with.
#include <gtest/gtest.h>

#include <vector>

#include "apps/zeldcam/reset_schedule.h"

namespace zeldcam::app {
namespace {

constexpr int64_t kInterval = 666666; // 15 frames per second

TEST(ResetSchedule, ResetsSpreadOverTheCaptureAndThoseDueTogetherMakeABurst) {
    struct Case {
        uint64_t resets, frames;
        std::vector<uint64_t> dueAfter; // per frame count 0, 1, ..., frames - 1: resets due then
    } cases[] = {
        {0, 4, {0, 0, 0, 0}},
        {3, 20, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
        {1, 2, {0, 1}},
        {5, 2, {2, 3}}, // more resets than frames: bursts, the first before any frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.resets) + " over " + std::to_string(c.frames));
        ResetSchedule schedule(c.resets, c.frames, kInterval);
        for (uint64_t delivered = 0; delivered < c.frames; ++delivered)
            EXPECT_EQ(schedule.TakeDue(delivered, int64_t(delivered) * kInterval), c.dueAfter[delivered])
                << delivered;
        EXPECT_EQ(schedule.Provoked(), c.resets);
    }
}

TEST(ResetSchedule, MissingFramesCountOnlyWithinASecondOfAReset) {
    ResetSchedule schedule(1, 100, kInterval);
    const auto present = [&](int64_t frame) { schedule.FramePresented(frame * kInterval + 1000); };
    present(0);
    present(3); // before any reset: not the reset's doing
    EXPECT_EQ(schedule.FramesLost(), 0u);
    ASSERT_EQ(schedule.TakeDue(50, 3 * kInterval), 1u);
    present(4);
    present(7); // two missing just after the reset
    present(8);
    EXPECT_EQ(schedule.FramesLost(), 2u);
    present(30); // long after it
    EXPECT_EQ(schedule.FramesLost(), 2u);
}

} // namespace
} // namespace zeldcam::app
