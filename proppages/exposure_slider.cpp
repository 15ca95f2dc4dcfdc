/*
 * Maps slider positions 0..200 onto an exposure range on a log scale and back, snapping times
 * close to a standard shutter time. Both conversions take logarithms of the range ends, so their
 * results mean something only for ranges that pass RangeFitsLogSlider.
 */
#include "proppages/exposure_slider.h"

#include <cmath>

namespace {

// Standard shutter times in seconds, shortest first.
constexpr double kShutterTimes[] = {1.0 / 10000, 1.0 / 4000, 1.0 / 2000, 1.0 / 1000, 1.0 / 500,
                                    1.0 / 250,   1.0 / 120,  1.0 / 60,   1.0 / 30,   1.0 / 15,
                                    1.0 / 8,     1.0 / 4,    1.0 / 2,    1.0,        2.0,
                                    4.0,         8.0,        16.0,       32.0,       64.0};

} // namespace

float SliderToSeconds(int position, float minimum, float maximum) {
    const float a = std::log(minimum);
    const float b = std::log(maximum);
    const float span = b - a;
    // Each step multiplies the time by the same factor. For 0.0001..1 s, span is ln(10000) ≈ 9.21,
    // and position 100 gives exp(-4.61) ≈ 0.01 s.
    double t = std::exp(double(span) / kExposureSliderSteps * position + a);
    // Rounding in exp, or a position outside 0..200, can land past an end.
    if (t > maximum)
        t = maximum;
    if (t < minimum)
        t = minimum;
    float v = float(t);
    // This is half a step in log units: 9.21 / 400 ≈ 0.023 for the range above, so any time within
    // about 2.3% of 1/250 s reports exactly 1/250 s.
    const double tolerance = double(span) / (2 * kExposureSliderSteps);
    for (double shutter : kShutterTimes)
        if (std::fabs(std::log(shutter) - double(std::log(v))) < tolerance)
            v = float(shutter);
    return v;
}

int SecondsToSlider(float seconds, float minimum, float maximum) {
    const double a = std::log(minimum);
    const double b = std::log(maximum);
    // Adding 0.5 before truncation rounds to the nearest step: 0.01 s in the range above gives
    // 100.5, so position 100.
    const double position = kExposureSliderSteps / (b - a) * (std::log(double(seconds)) - a) + 0.5;
    // A time outside the range (or no number at all) lands on the nearer end, never outside.
    if (!(position >= 0))
        return 0;
    return position >= kExposureSliderSteps ? kExposureSliderSteps : int(position);
}

bool RangeFitsLogSlider(float minimum, float maximum) {
    return std::isfinite(minimum) && std::isfinite(maximum) && minimum > 0 && maximum > minimum;
}

bool FitsLogSlider(float seconds, float minimum, float maximum) {
    return RangeFitsLogSlider(minimum, maximum) && std::isfinite(seconds) && seconds > 0;
}
