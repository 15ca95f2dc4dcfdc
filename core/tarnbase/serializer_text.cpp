/*
 * Converts numbers to and from the UTF-16 text of saved items. Formatting builds narrow ASCII text
 * with the C library and widens it one character at a time. Scanning first copies the input's
 * leading ASCII run into a narrow string. Integers are then parsed with an overflow-checked loop,
 * and doubles with strtod_l under the classic "C" locale, so the decimal point is '.' whatever the
 * process locale.
 */
#include "core/tarnbase/serializer_text.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string_view>

namespace tarnbase {
namespace {

constexpr int kSignificantDigits = 17;
constexpr int kPositionalDigits = 30;

std::u16string Widen(std::string_view text) {
    return std::u16string(text.begin(), text.end());
}

bool IsScanSpace(char16_t c) {
    // The same set as isspace in the classic locale: space, and tab through carriage return.
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// The leading run of the text that a number scan can consume: white space skipped, then the
// ASCII characters up to the next white space or non-ASCII character.
std::string NumberPrefix(const char16_t* text) {
    while (IsScanSpace(*text)) {
        ++text;
    }
    std::string prefix;
    for (; *text != u'\0'; ++text) {
        const char16_t c = *text;
        // Ending the run at non-ASCII keeps the narrowing cast below from cutting a wider
        // character.
        if (c >= 0x80 || IsScanSpace(c)) {
            break;
        }
        prefix += static_cast<char>(c);
    }
    return prefix;
}

template <class Int> std::optional<Int> ScanInteger(const char16_t* text) {
    if (text == nullptr) {
        return std::nullopt;
    }
    const std::string prefix = NumberPrefix(text);
    size_t pos = 0;
    bool negative = false;
    if (pos < prefix.size() && (prefix[pos] == '+' || prefix[pos] == '-')) {
        negative = prefix[pos++] == '-';
    }
    const size_t firstDigit = pos;
    // Accumulated as a negative number so the most negative value fits.
    Int value = 0;
    for (; pos < prefix.size() && prefix[pos] >= '0' && prefix[pos] <= '9'; ++pos) {
        const int digit = prefix[pos] - '0';
        // Value stays non-positive, and the check rejects any step that would go below min. For
        // int32 with value -214748364: digit 8 gives (min+8)/10 = -214748364, not less, so it is
        // accepted and reaches min; digit 9 gives -214748363 after truncation, so it is rejected.
        if (value < (std::numeric_limits<Int>::min() + digit) / 10) {
            return std::nullopt;
        }
        value = static_cast<Int>(value * 10 - digit);
    }
    // A bare sign, or no digits at all, is not a number.
    if (pos == firstDigit) {
        return std::nullopt;
    }
    if (!negative) {
        // The most negative value has no positive counterpart, so "2147483648" is rejected while
        // "-2147483648" is accepted.
        if (value == std::numeric_limits<Int>::min()) {
            return std::nullopt;
        }
        value = static_cast<Int>(-value);
    }
    return value;
}

locale_t ClassicLocale() {
    // Created once on first use and shared by every later scan.
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return classic;
}

} // namespace

std::u16string FormatInteger(int64_t value) {
    return Widen(std::to_string(value));
}

std::optional<std::u16string> FormatAbsoluteValue(double value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    // d.dddddddddddddddde[+-]X: the 17 significant digits after rounding and the exponent of
    // the first one.
    char scientific[40];
    // "%.16e" rounds to 17 significant digits, e.g. 0.1 gives 1.0000000000000001e-01. The loop
    // keeps those digits without the point.
    std::snprintf(scientific, sizeof(scientific), "%.*e", kSignificantDigits - 1, std::fabs(value));
    std::string digits;
    const char* p = scientific;
    for (; *p != 'e'; ++p) {
        if (*p != '.') {
            digits += *p;
        }
    }
    const int exponent = std::atoi(p + 1);
    // Zero counts as 0 digits before the point. For 12.5 the exponent is 1, giving 2 digits before
    // the point and "5" after trimming.
    const int before = value == 0.0 ? 0 : exponent + 1; // digits before the point

    std::string text = std::signbit(value) ? "-" : "";
    auto trimmed = [](std::string fraction) {
        while (!fraction.empty() && fraction.back() == '0') {
            fraction.pop_back();
        }
        return fraction;
    };
    if (before >= 0 && before <= kPositionalDigits) {
        if (before == 0) {
            // For 0.1 the exponent is -1, so before is 0 and the text is "0.10000000000000001".
            // Zero gives "0.", and -0.0 gives "-0." because the sign comes from signbit.
            text += "0." + trimmed(value == 0.0 ? std::string() : digits);
        } else {
            std::string integerPart = digits.substr(0, static_cast<size_t>(before));
            // With more integer digits than the 17 kept, zeros pad up to before, e.g. 1e20 becomes
            // "100000000000000000000." with an empty fraction.
            integerPart.resize(static_cast<size_t>(before), '0');
            const std::string fraction =
                static_cast<size_t>(before) < digits.size() ? digits.substr(static_cast<size_t>(before)) : "";
            text += integerPart + "." + trimmed(fraction);
        }
    } else {
        // Reached for values below 0.1 (before negative) or with over 30 integer digits; "%03d"
        // pads the exponent, so 0.05 gives "5.0000000000000003e-002".
        char exponentText[16];
        std::snprintf(exponentText, sizeof(exponentText), "e%c%03d", exponent < 0 ? '-' : '+',
                      std::abs(exponent));
        text += digits.substr(0, 1) + "." + trimmed(digits.substr(1)) + exponentText;
    }
    return Widen(text);
}

std::optional<int32_t> ScanInt32(const char16_t* text) {
    return ScanInteger<int32_t>(text);
}

std::optional<int64_t> ScanInt64(const char16_t* text) {
    return ScanInteger<int64_t>(text);
}

std::optional<double> ScanDouble(const char16_t* text) {
    if (text == nullptr) {
        return std::nullopt;
    }
    const std::string prefix = NumberPrefix(text);
    char* end = nullptr;
    errno = 0;
    const double value = strtod_l(prefix.c_str(), &end, ClassicLocale());
    // Only ERANGE with a HUGE_VAL result counts as overflow; an underflow to a tiny or zero value
    // is accepted.
    const bool overflow = errno == ERANGE && std::fabs(value) == HUGE_VAL;
    // End at the start means nothing was parsed; "inf" and "nan", which strtod accepts, are
    // refused as non-finite.
    if (end == prefix.c_str() || overflow || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace tarnbase
