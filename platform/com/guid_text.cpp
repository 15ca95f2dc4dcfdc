/*
 * Converts identifiers to and from the 38-character braced registry text. Both directions walk the
 * same sixteen bytes in text order through the kGroupBytes layout, so writing and parsing visit
 * groups identically. StringFromGUID2 and CLSIDFromString wrap them with buffer-size and
 * result-code rules.
 */
#include "platform/com/guid_text.h"

#include <array>

#include "platform/com/hresult.h"

namespace {

// Indexed by a nibble value 0 to 15, giving upper-case output.
constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

// Byte positions of the identifier as written: Data1..Data3 most significant byte first, then
// Data4 as stored. Each entry is the number of bytes in one hyphen-separated group.
constexpr std::array<int, 5> kGroupBytes{4, 2, 2, 2, 6};

// Data1 to Data3 are written most significant byte first: Data1 0x12345678 becomes bytes 12 34 56
// 78.
std::array<uint8_t, 16> BytesInTextOrder(const GUID& g) {
    return {static_cast<uint8_t>(g.Data1 >> 24),
            static_cast<uint8_t>(g.Data1 >> 16),
            static_cast<uint8_t>(g.Data1 >> 8),
            static_cast<uint8_t>(g.Data1),
            static_cast<uint8_t>(g.Data2 >> 8),
            static_cast<uint8_t>(g.Data2),
            static_cast<uint8_t>(g.Data3 >> 8),
            static_cast<uint8_t>(g.Data3),
            g.Data4[0],
            g.Data4[1],
            g.Data4[2],
            g.Data4[3],
            g.Data4[4],
            g.Data4[5],
            g.Data4[6],
            g.Data4[7]};
}

// The exact inverse of BytesInTextOrder, so parsing the written text gives back the same
// identifier.
GUID GuidFromTextOrder(const std::array<uint8_t, 16>& b) {
    GUID g{};
    g.Data1 = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    g.Data2 = static_cast<uint16_t>((b[4] << 8) | b[5]);
    g.Data3 = static_cast<uint16_t>((b[6] << 8) | b[7]);
    for (int i = 0; i < 8; ++i) {
        g.Data4[i] = b[8 + i];
    }
    return g;
}

// -1 marks any character that is not a hex digit of either case.
int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    return -1;
}

} // namespace

// 2 braces, 32 hex digits and 4 hyphens make kGuidTextLength (38).
std::u16string GuidToText(const GUID& guid) {
    const auto bytes = BytesInTextOrder(guid);
    std::u16string text;
    text.reserve(kGuidTextLength);
    text += u'{';
    size_t next = 0;
    for (size_t group = 0; group < kGroupBytes.size(); ++group) {
        if (group != 0) {
            text += u'-';
        }
        for (int i = 0; i < kGroupBytes[group]; ++i, ++next) {
            // High nibble first: byte 0xA5 is written "A5".
            text += kHexDigits[bytes[next] >> 4];
            text += kHexDigits[bytes[next] & 0xF];
        }
    }
    text += u'}';
    return text;
}

std::optional<GUID> GuidFromText(std::u16string_view text) {
    // Checking the length first keeps every later index inside the text.
    if (text.size() != kGuidTextLength || text.front() != u'{' || text.back() != u'}') {
        return std::nullopt;
    }
    std::array<uint8_t, 16> bytes{};
    size_t pos = 1;
    size_t next = 0;
    for (size_t group = 0; group < kGroupBytes.size(); ++group) {
        // After the 8 digits of the first group pos is 9, where the first hyphen must be.
        if (group != 0 && text[pos++] != u'-') {
            return std::nullopt;
        }
        for (int i = 0; i < kGroupBytes[group]; ++i, ++next, pos += 2) {
            const int high = HexValue(text[pos]);
            const int low = HexValue(text[pos + 1]);
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            bytes[next] = static_cast<uint8_t>((high << 4) | low);
        }
    }
    return GuidFromTextOrder(bytes);
}

int StringFromGUID2(const GUID& guid, LPOLESTR buffer, int capacity) {
    // Needs room for 38 characters plus the terminator, so a capacity of 39 or more.
    if (buffer == nullptr || capacity < static_cast<int>(kGuidTextLength) + 1) {
        return 0;
    }
    const std::u16string text = GuidToText(guid);
    // copy writes no terminator, so one is added after the text.
    text.copy(buffer, text.size());
    buffer[text.size()] = u'\0';
    return static_cast<int>(text.size()) + 1;
}

HRESULT CLSIDFromString(LPCOLESTR text, GUID* guid) {
    if (guid == nullptr) {
        return E_POINTER;
    }
    *guid = GUID_NULL;
    if (text == nullptr) {
        return CO_E_CLASSSTRING;
    }
    const auto parsed = GuidFromText(std::u16string_view(text));
    if (!parsed) {
        return CO_E_CLASSSTRING;
    }
    *guid = *parsed;
    return S_OK;
}
