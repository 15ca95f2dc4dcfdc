// Streaming end to end: the pin opened from a published range, run, and its frames delivered with
// their numbers, times and statistics.
#include "tests/stream/streaming_support.h"

namespace {

using namespace streamtest;

class Streaming : public StreamingTest {};

TEST_F(Streaming, Smoke) {
    StartCamera("mono-fixed");
    kclock::SetSpeed(1);
    RunPin("Y800 640x480");
    uint32_t previous = 0;
    for (int i = 0; i < 10; ++i) {
        CapturedFrame frame = Next();
        EXPECT_EQ(frame.status, STATUS_SUCCESS);
        const uint32_t number = FrameNumberOf(frame.data, fourcc::Y800, 640, 480);
        printf("frame %u time %ld picture %ld used %u\n", number, frame.header.PresentationTime.Time,
               frame.info.PictureNumber, frame.header.DataUsed);
        if (i > 0) {
            EXPECT_EQ(number, previous + 1);
        }
        previous = number;
        pin->Requeue(frame.slot);
    }
    EXPECT_EQ(pin->SetState(KSSTATE_STOP), STATUS_SUCCESS);
    EXPECT_EQ(pin->Close(), STATUS_SUCCESS);
}

} // namespace
