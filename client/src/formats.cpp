/*
 * Converts between a four-character code and its text, with the first character in the lowest
 * byte.
 */
#include "zeldcam/formats.h"

namespace zeldcam {

std::string FourccText(uint32_t fourcc) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = char((fourcc >> (8 * i)) & 0xFF);
        // Bytes that cannot be printed show as '?'.
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

uint32_t FourccCode(const std::string& text) {
    uint32_t code = 0;
    for (size_t i = 0; i < 4; ++i)
        code |= uint32_t(uint8_t(i < text.size() ? text[i] : ' ')) << (8 * i);
    return code;
}

} // namespace zeldcam
