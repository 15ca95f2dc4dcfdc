// Checks of option values the commands share.
#pragma once

#include <CLI/CLI.hpp>
#include <cctype>
#include <cmath>
#include <string>

namespace zeldcam::app {

// A rate or a length of time: a finite number above zero ("nan", "inf" and "-1" are refused).
inline CLI::Validator FinitePositiveNumber() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            double value = 0;
            if (!CLI::detail::lexical_cast(text, value) || !std::isfinite(value) || value <= 0)
                return "a finite number above zero is needed, not " + text;
            return {};
        },
        "POSITIVE");
}

// A FourCC as the user types it: every code the stack knows is in capitals, so `y800` means Y800.
inline CLI::Validator FourccInAnyCase() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            for (char& c : text)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            return {};
        },
        "");
}

} // namespace zeldcam::app
