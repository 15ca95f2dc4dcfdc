// The items' conversions between the host's numbers and the driver's records.
#include "plugin/unit_conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace VCDAdapter {
namespace {

// SaturateToLong truncates toward zero (12.9 gives 12, -12.9 gives -12), maps NaN to 0, and clamps
// infinities and anything past LONG's range to kMax or kMin; SecondsToTenThousandths scales 0.5 s
// to 5000 and saturates the same way.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr LONG kMax = std::numeric_limits<LONG>::max();
constexpr LONG kMin = std::numeric_limits<LONG>::min();

TEST(UnitConversions, CameraValuesSaturate) {
    const struct {
        double value;
        LONG expected;
    } cases[] = {{12.9, 12},    {-12.9, -12}, {std::nan(""), 0}, {kInf, kMax},
                 {-kInf, kMin}, {1e12, kMax}, {-1e12, kMin}};
    for (const auto& c : cases) {
        EXPECT_EQ(SaturateToLong(c.value), c.expected) << c.value;
    }
    EXPECT_EQ(SecondsToTenThousandths(0.5f), 5000);
    EXPECT_EQ(SecondsToTenThousandths(std::nanf("")), 0);
    EXPECT_EQ(SecondsToTenThousandths(1e30f), kMax);
}

TEST(UnitConversions, HostValuesThatCannotBeRepresentedAreRefused) {
    // DecibelsToHundredths truncates toward zero (12.349 gives 1234, -0.019 gives -1) and refuses
    // NaN, infinities and ±21474837, whose 2147483700 hundredths exceed LONG's 2147483647;
    // ToSingle refuses values outside float's range.
    EXPECT_EQ(DecibelsToHundredths(12.349), 1234);
    EXPECT_EQ(DecibelsToHundredths(-0.019), -1) << "truncated toward zero";
    EXPECT_EQ(DecibelsToHundredths(-12.349), -1234);
    for (double refused : {std::nan(""), kInf, -kInf, 21474837.0, -21474837.0}) {
        EXPECT_FALSE(DecibelsToHundredths(refused)) << refused;
    }
    EXPECT_EQ(ToSingle(0.01), 0.01f);
    for (double refused : {std::nan(""), kInf, 1e39, -1e39}) {
        EXPECT_FALSE(ToSingle(refused)) << refused;
    }
    EXPECT_EQ(TenThousandthsToSeconds(2500), 0.25f);
    EXPECT_EQ(HundredthsToDecibels(1234), 12.34);
}

} // namespace
} // namespace VCDAdapter
