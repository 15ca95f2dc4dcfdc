/*
 * Parses and prints WIDTHxHEIGHT frame sizes for the command line.
 */
#include "client/src/frame_size.h"

#include <charconv>

namespace zeldcam::stack {
namespace {

std::optional<uint32_t> ParseDimension(const std::string& text) {
    uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars takes no sign or leading space, and ptr != end refuses trailing text, so "64 "
    // and "+64" fail; 0 and anything above 65535 fail too.
    if (ec != std::errc() || ptr != end || text.empty() || value == 0 || value > 65535)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<FrameSize> ParseFrameSize(const std::string& text) {
    // Only a lowercase 'x' splits, at its first place: "640x480x2" leaves "480x2" for the height,
    // which then fails.
    const size_t x = text.find('x');
    if (x == std::string::npos)
        return std::nullopt;
    const auto width = ParseDimension(text.substr(0, x));
    const auto height = ParseDimension(text.substr(x + 1));
    if (!width || !height)
        return std::nullopt;
    return FrameSize{*width, *height};
}

std::string FrameSizeRefusal(const std::string& text) {
    return "size \"" + text + "\" is not WIDTHxHEIGHT with both between 1 and 65535";
}

std::string SizeText(int64_t width, int64_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

} // namespace zeldcam::stack
