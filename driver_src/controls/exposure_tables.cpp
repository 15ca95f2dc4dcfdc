/*
 * Converts between seconds and exposure keys by comparing against exact powers of two.
 */
#include "driver_src/controls/exposure_tables.h"

#include <cmath>

namespace {

// 2^key exactly: every key used here is a normal single.
float PowerOfTwo(LONG key) {
    return std::ldexp(1.0f, key);
}

} // namespace

LONG SecondsToExposureKey(float seconds) {
    if (std::isnan(seconds))
        return 0;
    if (seconds <= PowerOfTwo(kExposureKeyShortest))
        return kExposureKeyShortest;
    // For example, 0.3 s is above 2^-2 = 0.25 but not above 2^-1 = 0.5, so it gives key -1.
    for (LONG key = kExposureKeyFirstStep; key <= kExposureKeyLastStep; ++key)
        if (seconds <= PowerOfTwo(key))
            return key;
    return kExposureKeyLongest;
}

float ExposureKeyToSeconds(LONG key) {
    if (key >= kExposureKeyLongest)
        return kExposureLongestSeconds;
    // Keys -29 to -19 and those below -30 read as 0 seconds.
    if (key >= kExposureKeyFirstStep || key == kExposureKeyShortest)
        return PowerOfTwo(key);
    return 0.0f;
}
