// The items' unit conversions between the host's numbers and the driver's records: gain in
// hundredths of a decibel, exposure limits in units of 100 microseconds, seconds as the
// camera's single-precision floats. Values from the camera saturate; values from the host that
// cannot be represented are refused rather than wrapped.
#pragma once

#include <cmath>
#include <limits>
#include <optional>

#include "platform/com/types.h"

namespace VCDAdapter {

// 100-microsecond units per second.
inline constexpr float kTenThousandthsPerSecond = 10000.0f;
// Hundredths of a decibel per decibel.
inline constexpr double kHundredthsPerDecibel = 100.0;

// A camera's number as an integer: truncated toward zero, clamped to LONG, NaN gives 0.
inline LONG SaturateToLong(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= static_cast<double>(std::numeric_limits<LONG>::max())) {
        return std::numeric_limits<LONG>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<LONG>::min())) {
        return std::numeric_limits<LONG>::min();
    }
    return static_cast<LONG>(value);
}

// A host's number as an integer, truncated toward zero; nothing when it is not finite or does
// not fit.
inline std::optional<LONG> TruncateToLong(double value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    const double truncated = std::trunc(value);
    if (truncated < static_cast<double>(std::numeric_limits<LONG>::min()) ||
        truncated > static_cast<double>(std::numeric_limits<LONG>::max())) {
        return std::nullopt;
    }
    return static_cast<LONG>(truncated);
}

// A host's seconds as the camera's single; nothing when not finite or beyond a single's range.
inline std::optional<float> ToSingle(double value) {
    if (!std::isfinite(value) || std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
        return std::nullopt;
    }
    return static_cast<float>(value);
}

// Seconds (a camera single) as 100-microsecond units, multiplied in single precision.
inline LONG SecondsToTenThousandths(float seconds) {
    return SaturateToLong(static_cast<double>(seconds * kTenThousandthsPerSecond));
}

// 100-microsecond units as seconds, divided in single precision.
inline float TenThousandthsToSeconds(LONG units) {
    return static_cast<float>(units) / kTenThousandthsPerSecond;
}

inline double HundredthsToDecibels(LONG hundredths) {
    return static_cast<double>(hundredths) / kHundredthsPerDecibel;
}

inline std::optional<LONG> DecibelsToHundredths(double decibels) {
    if (!std::isfinite(decibels)) {
        return std::nullopt;
    }
    return TruncateToLong(decibels * kHundredthsPerDecibel);
}

} // namespace VCDAdapter
