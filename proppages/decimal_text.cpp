#include "proppages/decimal_text.h"

#include <array>
#include <charconv>
#include <limits>

namespace {

bool IsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

std::string SixDecimalsText(double value) {
    // Room for the largest double written out: its digits, a sign, the dot and six decimals.
    std::array<char, std::numeric_limits<double>::max_exponent10 + 16> text{};
    const auto written =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, 6);
    return std::string(text.data(), written.ptr);
}

std::optional<double> LeadingDecimal(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && IsBlank(text[at])) {
        ++at;
    }
    // from_chars takes a '-' but no '+'; a '+' before another sign is no number.
    if (at + 1 < text.size() && text[at] == '+' && text[at + 1] != '-' && text[at + 1] != '+') {
        ++at;
    }
    double value = 0;
    const auto read = std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (read.ec != std::errc()) {
        return std::nullopt;
    }
    return value;
}
