// Copying text out into a caller's fixed buffer, the Win32 way: truncated to capacity - 1 units and
// always terminated. Shared by window text, class names, resource strings and list entries.
#pragma once

#include <string_view>

#include "platform/win32/types.h"

// Answers the units copied without the terminator; 0 (and nothing written) for a null buffer or a
// capacity below 1.
int CopyToBuffer(std::u16string_view text, LPWSTR buffer, int capacity);
// The same as UTF-8, cut before a character that would not fit whole.
int CopyUtf8ToBuffer(std::u16string_view text, LPSTR buffer, int capacity);
