// Conversion between UTF-16 (wide text) and UTF-8 (utf16_text.h), and its Win32 form.
#pragma once

#include "platform/win32/types.h"
#include "platform/win32/utf16_text.h"

inline constexpr UINT CP_UTF8 = 65001;
// The system's ANSI code page, which is UTF-8 on this system.
inline constexpr UINT CP_ACP = 0;

// Win32 form: a length of -1 converts up to and including the terminator. With a zero output
// capacity the needed size is answered; a too small output answers 0. Code pages other than
// CP_UTF8 and CP_ACP answer 0.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR output, int capacity);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int length, LPSTR output, int capacity,
                        LPCSTR defaultChar, BOOL* usedDefault);
