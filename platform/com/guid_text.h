// The registry text form of an identifier: braces, upper-case hexadecimal, hyphens,
// e.g. "{07F57446-9F3B-4327-BEA5-B668B97C4AF1}" (38 characters).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/com/types.h"

inline constexpr size_t kGuidTextLength = 38;

std::u16string GuidToText(const GUID& guid);
// The identifier written in registry form (hex digits in either case); anything else, including
// surrounding text, gives nothing.
std::optional<GUID> GuidFromText(std::u16string_view text);

// Writes the registry form into a buffer of at least 39 characters; answers the characters
// written including the terminator, 0 when the buffer is too small.
int StringFromGUID2(const GUID& guid, LPOLESTR buffer, int capacity);
// Reads the registry form; CO_E_CLASSSTRING for anything else (the out identifier is then null).
HRESULT CLSIDFromString(LPCOLESTR text, GUID* guid);
