// System strings: UTF-16 text preceded by its length in bytes (32 bits) and followed by a zero
// code unit. The pointer handed around points at the first character, so a BSTR reads as a
// zero-terminated wide text; a null BSTR stands for the empty text.
#pragma once

#include <string_view>

#include "platform/com/types.h"

// A new system string holding a copy of the zero-terminated text; null text or no memory: null.
BSTR SysAllocString(LPCOLESTR text);
// A new system string of `length` characters copied from `text` (zero-filled when text is null).
BSTR SysAllocStringLen(LPCOLESTR text, UINT length);
void SysFreeString(BSTR text);
// Characters in the string (its recorded length, not a scan for the terminator); 0 for null.
UINT SysStringLen(BSTR text);

// The text of a system string as a view over its recorded length.
std::u16string_view BstrView(BSTR text);
