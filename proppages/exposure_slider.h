// The logarithmic exposure slider: positions 0..200 spread the camera's exposure range in seconds
// evenly on a log scale, and a time near a standard shutter time reports exactly that time.
#pragma once

inline constexpr int kExposureSliderSteps = 200;

// The time at a slider position, snapped to a standard shutter time within half a step.
float SliderToSeconds(int position, float minimum, float maximum);
// The slider position of a time.
int SecondsToSlider(float seconds, float minimum, float maximum);
// Whether the range can be spread on the log scale (both ends positive and finite, not equal).
bool RangeFitsLogSlider(float minimum, float maximum);
// Whether the range and value can be placed on the log scale (all positive, a non-empty range).
bool FitsLogSlider(float seconds, float minimum, float maximum);
