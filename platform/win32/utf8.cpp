/*
 * Converts between UTF-16 and UTF-8 one code point at a time: each direction decodes a code point
 * (pairing surrogates, or checking a UTF-8 sequence), replaces anything ill-formed with U+FFFD and
 * appends its encoding in the other form. The two Win32-shaped entry points accept only the UTF-8
 * and ANSI code pages. They turn the pointer and length into a view with InputRange, convert the
 * whole input, then hand the result to CopyOut, which either answers the size needed or copies it.
 * The flags and default-character arguments are ignored.
 */
#include "platform/win32/utf8.h"

#include <cstring>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Encodes one code point in 1 to 4 bytes chosen by its size; e.g. U+00E9 is below 0x800, so two
// bytes: 0xC0|0x03 = 0xC3 and 0x80|0x29 = 0xA9. Callers pass only values up to U+10FFFF, so the
// four-byte lead never needs more than its three low bits.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Code points from U+10000 become a surrogate pair: U+1F600 less 0x10000 is 0xF600, giving
// 0xD800|0x3D = 0xD83D and 0xDC00|0x200 = 0xDE00.
void AppendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (c >> 10));
        out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    }
}

// CP_ACP is taken as UTF-8 too, since utf8.h declares the ANSI code page to be UTF-8 on this
// system.
bool IsUtf8CodePage(UINT codePage) {
    return codePage == CP_UTF8 || codePage == CP_ACP;
}

bool IsHighSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Decodes one UTF-8 sequence at text[pos]; advances pos past what was consumed.
char32_t DecodeUtf8(std::string_view text, size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos++]);
    if (lead < 0x80) {
        return lead;
    }
    int extra = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    // The lead byte gives the count of continuation bytes and the smallest value that length may
    // encode, so overlong forms such as C0 80 for NUL are refused below.
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, c = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, c = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, c = lead & 0x07, minimum = 0x10000;
    } else {
        // Stray continuation bytes (10xxxxxx) and leads F8 to FF start no sequence, and each
        // yields one replacement.
        return kReplacement;
    }
    for (int i = 0; i < extra; ++i) {
        if (pos >= text.size() || (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80) {
            return kReplacement; // the byte that broke the sequence is decoded on its own
        }
        c = (c << 6) | (static_cast<unsigned char>(text[pos++]) & 0x3F);
    }
    // Overlong forms, values beyond U+10FFFF and encoded surrogates all become a single
    // replacement for the whole sequence.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return kReplacement;
    }
    return c;
}

// Input range of a Win32 call: -1 means up to and including the terminator.
template <class Char> std::basic_string_view<Char> InputRange(const Char* text, int length) {
    // With -1 the terminator is part of the view, so the output carries its own terminator and the
    // answered count includes it.
    if (length == -1) {
        return std::basic_string_view<Char>(text, std::char_traits<Char>::length(text) + 1);
    }
    return std::basic_string_view<Char>(text, static_cast<size_t>(length));
}

template <class Char> int CopyOut(const std::basic_string<Char>& converted, Char* output, int capacity) {
    // A zero capacity asks only for the size: the converted length in units is answered, and
    // output is not touched.
    if (capacity == 0) {
        return static_cast<int>(converted.size());
    }
    // Nothing is written unless all of the converted text fits; there is no partial copy, and no
    // terminator is added beyond what the input range held.
    if (output == nullptr || converted.size() > static_cast<size_t>(capacity)) {
        return 0;
    }
    std::memcpy(output, converted.data(), converted.size() * sizeof(Char));
    return static_cast<int>(converted.size());
}

} // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high surrogate combines only with a low one directly after it; e.g. D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Either half alone becomes U+FFFD.
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            c = kReplacement;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        AppendUtf16(out, DecodeUtf8(text, pos));
    }
    return out;
}

int MultiByteToWideChar(UINT codePage, DWORD /*flags*/, LPCSTR text, int length, LPWSTR output,
                        int capacity) {
    if (!IsUtf8CodePage(codePage) || text == nullptr || length < -1 || capacity < 0) {
        return 0;
    }
    return CopyOut(Utf8ToUtf16(InputRange(text, length)), output, capacity);
}

int WideCharToMultiByte(UINT codePage, DWORD /*flags*/, LPCWSTR text, int length, LPSTR output, int capacity,
                        LPCSTR /*defaultChar*/, BOOL* usedDefault) {
    // usedDefault is cleared whenever it is given: ill-formed input becomes U+FFFD, never
    // defaultChar.
    if (usedDefault != nullptr) {
        *usedDefault = FALSE;
    }
    if (!IsUtf8CodePage(codePage) || text == nullptr || length < -1 || capacity < 0) {
        return 0;
    }
    return CopyOut(Utf16ToUtf8(InputRange(text, length)), output, capacity);
}
