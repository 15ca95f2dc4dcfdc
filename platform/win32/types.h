// Win32 names used by the user-mode libraries; the COM scalar types are shared.
#pragma once

#include "platform/common/truth_values.h"

#include "platform/com/types.h"

using BOOL = int32_t;
using WCHAR = char16_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPSTR = char*;
using LPCSTR = const char*;
// A loaded module, named by the address it is mapped at.
using HMODULE = const void*;
