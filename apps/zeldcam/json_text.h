// JSON output as scripts read it. Text from a camera (vendor and model names, descriptions, the
// maker's memory) may hold any byte: bytes that are not UTF-8 become U+FFFD instead of ending the
// program.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace zeldcam::app {

template <typename Json> std::string JsonText(const Json& json, int indent = 2) {
    return json.dump(indent, ' ', false, Json::error_handler_t::replace);
}

} // namespace zeldcam::app
