// Frames of color-f7's monochrome mode: the stuck pixels its defect list names show white unless
// corrected, and white again while the defects are shown.
#include "driver_src/imaging/defect_pixel_map.h"
#include "tests/stream/streaming_support.h"

namespace streamtest {
namespace {

// Frames of color-f7's monochrome mode: its stuck pixels show white unless corrected.
class DefectFrames : public StreamingTest {
protected:
    uint8_t PixelAt(const CapturedFrame& frame, size_t x, size_t y) { return frame.data[y * 1280 + x]; }
    CapturedFrame Frame() {
        Step(Interval());
        return Next();
    }
};

TEST_F(DefectFrames, StuckPixelsAreCorrectedOrShownAsAsked) {
    StartCamera("color-f7");
    kclock::Freeze();
    RunPin("Y800 1280x960", 1);
    DefectPixelMap* map = Device()->DefectPixelMap;
    ASSERT_NE(map, nullptr);
    auto frame = Frame();
    const uint8_t corrected = PixelAt(frame, 100, 200);
    EXPECT_LT(corrected, 250) << "corrected from its neighbours";
    pin->Requeue(frame.slot);

    map->Enabled = FALSE;
    frame = Frame();
    EXPECT_EQ(PixelAt(frame, 100, 200), 255) << "the sensor's stuck pixel";
    EXPECT_EQ(PixelAt(frame, 640, 480), 255);
    pin->Requeue(frame.slot);

    map->Enabled = TRUE;
    map->Show = TRUE;
    frame = Frame();
    EXPECT_EQ(PixelAt(frame, 1001, 77), 255);
    EXPECT_NE(PixelAt(frame, 1002, 77), 255);
    pin->Requeue(frame.slot);
}

// The colour output is demosaiced from the raw frame after its correction: the stuck pixel's white
// spreads into its neighbours only while correction is off.
TEST_F(DefectFrames, ConvertedFramesAreMadeFromTheCorrectedRawFrame) {
    StartCamera("color-f7");
    kclock::Freeze();
    RunPin("RGB3 1280x960", 1);
    // Bottom-up rows of blue, green, red.
    const auto brightness = [](const CapturedFrame& frame, size_t x, size_t y) {
        const uint8_t* pixel = frame.data + (959 - y) * 1280 * 3 + x * 3;
        return pixel[0] + pixel[1] + pixel[2];
    };
    auto frame = Frame();
    const int corrected = brightness(frame, 100, 200);
    pin->Requeue(frame.slot);
    Device()->DefectPixelMap->Enabled = FALSE;
    frame = Frame();
    const int stuck = brightness(frame, 100, 200);
    pin->Requeue(frame.slot);
    EXPECT_GT(stuck, corrected + 60) << "the stuck pixel brightens its place unless corrected";
}

} // namespace
} // namespace streamtest
