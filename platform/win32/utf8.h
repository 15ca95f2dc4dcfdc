// Conversion between UTF-16 (wide text) and UTF-8. Ill-formed input (unpaired surrogates,
// invalid or truncated byte sequences) becomes U+FFFD, so any input converts.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/types.h"

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

inline constexpr UINT CP_UTF8 = 65001;

// Win32 form: a length of -1 converts up to and including the terminator. With a zero output
// capacity the needed size is answered; a too small output answers 0. Code pages other than
// CP_UTF8 answer 0.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR output, int capacity);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int length, LPSTR output, int capacity,
                        LPCSTR defaultChar, BOOL* usedDefault);
