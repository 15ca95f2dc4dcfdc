// JSON output as scripts read it. Text from a camera (vendor and model names, descriptions, the
// maker's memory) may hold any byte: bytes that are not UTF-8 become U+FFFD instead of ending the
// program.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

namespace zeldcam::app {

template <typename Json> std::string JsonText(const Json& json, int indent = 2) {
    return json.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// A number the camera or the driver holds as a single-precision float, as the float's own shortest
// decimal: 0.01 rather than the 0.009999999776482582 its double reads as. Other values pass as they are.
inline double AsSingleWritten(double value) {
    const float single = static_cast<float>(value);
    if (!std::isfinite(value) || static_cast<double>(single) != value)
        return value;
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof(text) - 1, single);
    if (error != std::errc())
        return value;
    *end = '\0';
    return std::strtod(text, nullptr);
}

} // namespace zeldcam::app
