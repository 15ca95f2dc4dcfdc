// Frame sizes as the command line writes them: WIDTHxHEIGHT.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zeldcam::stack {

struct FrameSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

// "640x480" as 640 by 480; nothing for text that is not two numbers from 1 to 65535 around an 'x'.
std::optional<FrameSize> ParseFrameSize(const std::string& text);

// What to tell a user whose size was refused.
std::string FrameSizeRefusal(const std::string& text);

// A size as the command line writes it: "640x480".
std::string SizeText(int64_t width, int64_t height);

} // namespace zeldcam::stack
