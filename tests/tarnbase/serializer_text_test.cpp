// Text forms of saved values: the AbsoluteValue number form and the reading of numbers.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "core/tarnbase/serializer_text.h"

namespace tarnbase {
namespace {

// Each expected text has a decimal point even for whole numbers ("1."), keeps up to 17 significant
// digits, and writes exponents with a sign and three digits. The plain form holds up to 30 integer
// digits, as 5e29 shows, while 1e30 has 31 and switches to exponent form.
TEST(AbsoluteValueText, MatchesTheSavedForm) {
    const struct {
        double value;
        const char16_t* text;
    } cases[] = {
        {1.0, u"1."},
        {0.0, u"0."},
        {0.5, u"0.5"},
        {12.5, u"12.5"},
        {0.1, u"0.10000000000000001"},
        {0.05, u"5.0000000000000003e-002"},
        {0.0001, u"1.e-004"},
        {1.0 / 30.0, u"3.3333333333333333e-002"},
        {-12.5, u"-12.5"},
        {123456789012345678.0, u"123456789012345680."}, // 17 digits, then zeros
        {5e29, u"500000000000000010000000000000."},     // 30 digits before the point
        {1e30, u"1.e+030"},                             // 31: exponent form
        {1e-300, u"1.e-300"},
        {1e300, u"1.0000000000000001e+300"},
        {4.9406564584124654e-324, u"4.9406564584124654e-324"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatAbsoluteValue(c.value), std::u16string(c.text)) << c.value;
    }
    // Non-finite input gives an empty result rather than text.
    EXPECT_FALSE(FormatAbsoluteValue(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(FormatAbsoluteValue(-std::numeric_limits<double>::infinity()));
}

TEST(AbsoluteValueText, ReadsBackToTheSameDouble) {
    // The fixed seed keeps all 200000 draws reproducible, so a failing value repeats on every run.
    std::mt19937_64 random(20240613);
    std::uniform_real_distribution<double> exponent(-40.0, 40.0);
    for (int i = 0; i < 200000; ++i) {
        // Half over every bit pattern, half over everyday magnitudes.
        double value = (i % 2 == 0) ? std::bit_cast<double>(random()) : std::pow(10.0, exponent(random));
        // Random bit patterns can be NaN or infinity, which FormatAbsoluteValue refuses, so they
        // are skipped.
        if (!std::isfinite(value)) {
            continue;
        }
        const auto text = FormatAbsoluteValue(value);
        ASSERT_TRUE(text);
        const auto back = ScanDouble(text->c_str());
        ASSERT_TRUE(back) << value;
        // Comparing bit patterns demands an exact round trip, down to the sign of a zero.
        ASSERT_EQ(std::bit_cast<uint64_t>(*back), std::bit_cast<uint64_t>(value)) << value;
    }
}

// Leading ASCII white space and one sign are accepted, and digits are read up to the first
// non-digit, so "12abc" gives 12. Out-of-range values, or text with no digits, give an empty
// result.
TEST(NumberScan, ReadsOneLeadingNumberWithinRange) {
    const struct {
        const char16_t* text;
        std::optional<int32_t> expected;
    } cases[] = {
        {u"12", 12},
        {u" 1", 1},
        {u"\t-5", -5},
        {u"+7", 7},
        {u"12abc", 12},
        {u"2147483647", 2147483647},
        {u"-2147483648", INT32_MIN},
        {u"2147483648", std::nullopt},
        {u"-99999999999", std::nullopt},
        {u"x", std::nullopt},
        {u"", std::nullopt},
        {u"-", std::nullopt},
        {u"\u00A01", std::nullopt}, // only ASCII white space is skipped
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScanInt32(c.text), c.expected)
            << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    }
    EXPECT_EQ(ScanInt64(u"-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(ScanInt64(u"9223372036854775808"), std::nullopt);
    // Doubles follow the same leading-number rule, so the trailing " sec" is ignored.
    EXPECT_EQ(ScanDouble(u" 2.5e-3 sec"), 2.5e-3);
    // Overflow to infinity, the spellings "nan" and "-inf", and a null pointer all give an empty
    // result.
    EXPECT_EQ(ScanDouble(u"1e999"), std::nullopt);
    EXPECT_EQ(ScanDouble(u"nan"), std::nullopt);
    EXPECT_EQ(ScanDouble(u"-inf"), std::nullopt);
    EXPECT_EQ(ScanDouble(u"seconds"), std::nullopt);
    EXPECT_EQ(ScanDouble(nullptr), std::nullopt);
}

} // namespace
} // namespace tarnbase
