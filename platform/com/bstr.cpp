/*
 * Lays out each system string as one malloc'd block: a 32-bit byte count, the UTF-16 characters,
 * then a zero unit. Callers hold a pointer just past the count, and PrefixOf steps back to it.
 */
#include "platform/com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// The length prefix sits immediately before the first character.
using LengthPrefix = uint32_t;

LengthPrefix* PrefixOf(BSTR text) {
    return reinterpret_cast<LengthPrefix*>(text) - 1;
}

} // namespace

BSTR SysAllocStringLen(LPCOLESTR text, UINT length) {
    // Byte count must fit the 32-bit prefix; computed in 64 bits so a huge length cannot wrap.
    const uint64_t bytes = uint64_t{length} * sizeof(OLECHAR);
    // Rejects any length whose byte count plus prefix and terminator would pass the 32-bit range.
    // For example, 3 characters take 6 bytes in a 12-byte block.
    if (bytes > std::numeric_limits<LengthPrefix>::max() - sizeof(LengthPrefix) - sizeof(OLECHAR)) {
        return nullptr;
    }
    auto* block = static_cast<LengthPrefix*>(std::malloc(sizeof(LengthPrefix) + bytes + sizeof(OLECHAR)));
    if (block == nullptr) {
        return nullptr;
    }
    *block = static_cast<LengthPrefix>(bytes);
    auto* chars = reinterpret_cast<OLECHAR*>(block + 1);
    if (text != nullptr) {
        std::memcpy(chars, text, bytes);
    } else {
        std::memset(chars, 0, bytes);
    }
    // The terminator is written in every case, including zero-filled strings.
    chars[length] = u'\0';
    return chars;
}

BSTR SysAllocString(LPCOLESTR text) {
    if (text == nullptr) {
        return nullptr;
    }
    return SysAllocStringLen(text, static_cast<UINT>(std::u16string_view(text).size()));
}

void SysFreeString(BSTR text) {
    if (text != nullptr) {
        std::free(PrefixOf(text));
    }
}

UINT SysStringLen(BSTR text) {
    // The prefix stores bytes, so it is halved back to characters.
    return text == nullptr ? 0 : *PrefixOf(text) / sizeof(OLECHAR);
}

std::u16string_view BstrView(BSTR text) {
    return text == nullptr ? std::u16string_view{} : std::u16string_view(text, SysStringLen(text));
}
