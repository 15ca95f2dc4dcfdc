// Text forms of values in saved items: decimal integers and the AbsoluteValue number form,
// and the reading of one number from the start of a text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarnbase {

std::u16string FormatInteger(int64_t value);

// The AbsoluteValue form: 17 significant digits; positional when the number has 0 to 30 digits
// before the point (30 - digits after it), else one digit, the point and an exponent of at
// least three digits ("1.", "12.5", "0.10000000000000001", "5.0000000000000003e-002");
// trailing zeros after the point removed, the point kept. Nothing for NaN and infinities.
std::optional<std::u16string> FormatAbsoluteValue(double value);

// One number at the start of the text, after white space; anything after it is ignored.
// Nothing when no number is there or it does not fit the type (and for non-finite doubles).
std::optional<int32_t> ScanInt32(const char16_t* text);
std::optional<int64_t> ScanInt64(const char16_t* text);
std::optional<double> ScanDouble(const char16_t* text);

} // namespace tarnbase
