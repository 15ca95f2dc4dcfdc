// Decimal numbers as the pages show and read them: with a dot, whatever locale the host program
// runs in. The C library's printf and strtod follow LC_NUMERIC, so under a German or French locale
// they would show an exposure of 0.01 s as "0,010000" and read a typed "0.01" as 0.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The value with six decimals, as "%f" writes it in the C locale.
std::string SixDecimalsText(double value);
// The number the text starts with, after blanks, as strtod reads it in the C locale (a sign, digits
// with one dot, an exponent, "inf", "nan"); what follows it is ignored. None when the text starts
// with no number or with one beyond a double's range.
std::optional<double> LeadingDecimal(std::string_view text);
