// Checks of option values the commands share.
#pragma once

#include <CLI/CLI.hpp>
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

} // namespace zeldcam::app
