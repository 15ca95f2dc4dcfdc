// The logarithmic exposure slider's mapping between positions and seconds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "proppages/exposure_slider.h"

namespace {

constexpr float kMinimum = 1.0f / 10000;
constexpr float kMaximum = 64.0f;

TEST(ExposureSlider, EndsOfTheSliderAreTheEndsOfTheRange) {
    EXPECT_EQ(SliderToSeconds(0, kMinimum, kMaximum), kMinimum);
    EXPECT_EQ(SliderToSeconds(200, kMinimum, kMaximum), kMaximum);
    EXPECT_EQ(SecondsToSlider(kMinimum, kMinimum, kMaximum), 0);
    EXPECT_EQ(SecondsToSlider(kMaximum, kMinimum, kMaximum), 200);
    // Out of the slider's reach on either side lands on its ends.
    EXPECT_EQ(SliderToSeconds(-5, kMinimum, kMaximum), kMinimum);
    EXPECT_EQ(SliderToSeconds(250, kMinimum, kMaximum), kMaximum);
    EXPECT_EQ(SecondsToSlider(1000.0f, kMinimum, kMaximum), 200);
    EXPECT_EQ(SecondsToSlider(1e-9f, kMinimum, kMaximum), 0);
    EXPECT_EQ(SecondsToSlider(std::numeric_limits<float>::quiet_NaN(), kMinimum, kMaximum), 0);
}

TEST(ExposureSlider, PositionsNearAStandardShutterTimeReportExactlyThatTime) {
    // Every standard time in the range is reached exactly from its own slider position.
    const double standard[] = {1.0 / 4000, 1.0 / 1000, 1.0 / 250, 1.0 / 60, 1.0 / 30, 1.0 / 8, 0.5, 1, 4, 32};
    for (double seconds : standard) {
        SCOPED_TRACE(seconds);
        const int position = SecondsToSlider(float(seconds), kMinimum, kMaximum);
        EXPECT_EQ(SliderToSeconds(position, kMinimum, kMaximum), float(seconds));
    }
    // Between two standard times the slider gives the time of its position.
    const float between = SliderToSeconds(SecondsToSlider(0.045f, kMinimum, kMaximum), kMinimum, kMaximum);
    EXPECT_GT(between, 1.0f / 30);
    EXPECT_LT(between, 1.0f / 15);
    // Positions rise with time.
    for (int position = 1; position <= 200; ++position)
        EXPECT_GE(SliderToSeconds(position, kMinimum, kMaximum),
                  SliderToSeconds(position - 1, kMinimum, kMaximum));
}

TEST(ExposureSlider, RangesTheLogScaleCannotHold) {
    EXPECT_TRUE(FitsLogSlider(0.01f, kMinimum, kMaximum));
    EXPECT_FALSE(FitsLogSlider(0.01f, 0.5f, 0.5f));  // no span
    EXPECT_FALSE(FitsLogSlider(0.01f, 0.0f, 1.0f));  // log of zero
    EXPECT_FALSE(FitsLogSlider(0.01f, -1.0f, 1.0f)); // log of a negative
    EXPECT_FALSE(FitsLogSlider(0.0f, kMinimum, kMaximum));
    EXPECT_FALSE(FitsLogSlider(std::numeric_limits<float>::infinity(), kMinimum, kMaximum));
    EXPECT_FALSE(FitsLogSlider(0.01f, kMinimum, std::numeric_limits<float>::quiet_NaN()));
}

} // namespace
