// Exposure keys: whole powers of two of a second, and the shutter tables of the maker's families.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "driver_src/controls/exposure_tables.h"

namespace {

// Returns the next float above x, so a case can sit one step past a key's boundary and show that
// it rounds up to the next key.
float Above(float x) {
    return std::nextafter(x, std::numeric_limits<float>::infinity());
}

// The cases pin both ends: negative and zero seconds clamp to the lowest key, -30, infinity to the
// highest, 7, and NaN gives 0. For example, 0.75 s lies between 2^-1 and 2^0, so the smallest key
// not shorter than it is 0.
TEST(ExposureKeys, SecondsGiveTheSmallestKeyNotShorterThanThem) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float seconds;
        LONG key;
    } cases[] = {
        {-1.0f, -30},
        {0.0f, -30},
        {std::ldexp(1.0f, -30), -30},
        {Above(std::ldexp(1.0f, -30)), -18}, // nothing between 2^-30 and 2^-18
        {std::ldexp(1.0f, -18), -18},
        {Above(std::ldexp(1.0f, -18)), -17},
        {0.75f, 0},
        {1.0f, 0},
        {Above(1.0f), 1},
        {64.0f, 6},
        {Above(64.0f), 7},
        {inf, 7},
        {std::nanf(""), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SecondsToExposureKey(c.seconds), c.key) << c.seconds;
}

// Keys -30 and -18..6 map to exactly 2^key seconds. The unused keys -29..-19 and anything below
// -30 give 0 s, and key 7 and above give a fixed 10 s rather than 2^7.
TEST(ExposureKeys, KeysGivePowersOfTwoOrTheirFixedValues) {
    struct Case {
        LONG key;
        float seconds;
    } cases[] = {
        {std::numeric_limits<LONG>::min(), 0.0f},
        {-31, 0.0f},
        {-30, std::ldexp(1.0f, -30)},
        {-29, 0.0f},
        {-19, 0.0f},
        {-18, std::ldexp(1.0f, -18)},
        {-1, 0.5f},
        {0, 1.0f},
        {6, 64.0f},
        {7, 10.0f},
        {std::numeric_limits<LONG>::max(), 10.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExposureKeyToSeconds(c.key), c.seconds) << c.key;
    // The round trip covers only -18..6, the span where every key maps to exactly 2^key.
    for (LONG key = -18; key <= 6; ++key)
        EXPECT_EQ(SecondsToExposureKey(ExposureKeyToSeconds(key)), key) << "round trip of " << key;
}

// A typo in a table shows as a gap in the keys or a shutter value out of order.
TEST(ExposureKeys, TablesRunThroughConsecutiveKeysWithRisingShutterValues) {
    // Each table must start at key -14 and step by one per entry, with each shutter value above
    // the one before it.
    auto check = [](const auto& table, LONG lastKey) {
        LONG key = -14;
        ULONG previous = 0;
        for (const ExposureTableEntry& entry : table) {
            EXPECT_EQ(entry.Key, key++);
            EXPECT_TRUE(entry.Key == -14 || entry.Shutter > previous) << entry.Key;
            previous = entry.Shutter;
        }
        // The key has been incremented once past the last entry, so key - 1 is the last key seen.
        // Family 1 runs -14..2, which is 17 entries.
        EXPECT_EQ(key - 1, lastKey);
    };
    check(kExposureTableFamily1, 2);
    check(kExposureTableFamily2, 1);
}

} // namespace
