#include "platform/win32/text_buffers.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/utf16_text.h"

namespace {

// Length of the longest prefix of `utf8` that fits `room` bytes without splitting a character.
size_t WholeCharacterPrefix(std::string_view utf8, size_t room) {
    if (utf8.size() <= room) {
        return utf8.size();
    }
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) {
        --cut; // utf8[cut] continues a character that started before it
    }
    return cut;
}

} // namespace

int CopyToBuffer(std::u16string_view text, LPWSTR buffer, int capacity) {
    if (buffer == nullptr || capacity < 1) {
        return 0;
    }
    size_t copied = std::min<size_t>(text.size(), static_cast<size_t>(capacity) - 1);
    // Never leave half of a surrogate pair at the end.
    if (copied > 0 && copied < text.size() && text[copied - 1] >= 0xD800 && text[copied - 1] <= 0xDBFF) {
        --copied;
    }
    text.copy(buffer, copied);
    buffer[copied] = u'\0';
    return static_cast<int>(copied);
}

int CopyUtf8ToBuffer(std::u16string_view text, LPSTR buffer, int capacity) {
    if (buffer == nullptr || capacity < 1) {
        return 0;
    }
    const std::string utf8 = Utf16ToUtf8(text);
    const size_t copied = WholeCharacterPrefix(utf8, static_cast<size_t>(capacity) - 1);
    std::memcpy(buffer, utf8.data(), copied);
    buffer[copied] = '\0';
    return static_cast<int>(copied);
}
