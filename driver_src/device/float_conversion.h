// The one way a float from a camera or a client becomes an integer: NaN gives 0 and values beyond
// the target range take its nearest end, so no float ever reaches an undefined conversion.
#pragma once

#include <cmath>

#include "platform/kernel/nt_types.h"

inline LONGLONG SaturateToInteger(double value, LONGLONG minimum, LONGLONG maximum) {
    if (std::isnan(value))
        return 0;
    if (value <= double(minimum))
        return minimum;
    if (value >= double(maximum))
        return maximum;
    return LONGLONG(value); // truncates toward zero
}
