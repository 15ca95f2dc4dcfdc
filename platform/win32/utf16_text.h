// Conversion between UTF-16 (wide text) and UTF-8. Ill-formed input (unpaired surrogates,
// invalid or truncated byte sequences) becomes U+FFFD, so any input converts. Free of Win32 types,
// so that code built on the kernel's types (the registry) converts with the same routines.
#pragma once

#include <string>
#include <string_view>

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);
