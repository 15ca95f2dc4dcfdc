// What a reader makes of the reads a pin completes: short frames (completed without a frame) are
// sent again until a run of them with no whole frame shows the camera cannot deliver; any other
// failure ends the stream at once; and the wait for a frame follows the stream's frame interval.
#include <gtest/gtest.h>

#include <vector>

#include "client/src/delivery_watch.h"
#include "apps/zeldcam/stack_internals.h"

namespace zeldcam::app {
namespace {

TEST(DeliveryWatch, ShortFramesEndTheStreamOnlyWhenNoneWasWhole) {
    const uint64_t limit = DeliveryWatch::kShortFramesInARow;
    const struct {
        const char* name;
        std::vector<NTSTATUS> reads;
        const char* last; // what the last read says; "" while the stream may go on
    } cases[] = {
        {"whole frames", {STATUS_SUCCESS, STATUS_SUCCESS}, ""},
        {"a run one short of the limit", std::vector<NTSTATUS>(limit - 1, STATUS_CANCELLED), ""},
        {"a run at the limit", std::vector<NTSTATUS>(limit, STATUS_CANCELLED),
         "every frame the camera sent was short of a whole picture (16 in a row)"},
        {"a failed stream",
         {STATUS_SUCCESS, STATUS_INSUFFICIENT_RESOURCES},
         "the stream failed (STATUS_INSUFFICIENT_RESOURCES)"},
    };
    for (const auto& c : cases) {
        DeliveryWatch watch;
        std::string said;
        for (NTSTATUS status : c.reads)
            said = watch.Completed(status);
        EXPECT_EQ(said, c.last) << c.name;
    }

    // After a whole frame, short ones are the stall limit's to judge (a camera may recover).
    DeliveryWatch watch;
    watch.Completed(STATUS_SUCCESS);
    for (uint64_t i = 0; i < 2 * limit; ++i)
        EXPECT_EQ(watch.Completed(STATUS_CANCELLED), "");
    // A new start forgets the frames of the last.
    watch.Reset();
    std::string said;
    for (uint64_t i = 0; i < limit; ++i)
        said = watch.Completed(STATUS_CANCELLED);
    EXPECT_NE(said, "");
}

TEST(DeliveryWatch, TheWaitForAFrameFollowsTheFrameInterval) {
    using std::chrono::milliseconds;
    EXPECT_EQ(StallLimit(0), milliseconds(10000)) << "an unknown interval";
    EXPECT_EQ(StallLimit(333333), milliseconds(10000)) << "30 frames a second";
    EXPECT_EQ(StallLimit(200'000'000), milliseconds(80000)) << "a frame every 20 s: four intervals";
}

} // namespace
} // namespace zeldcam::app
