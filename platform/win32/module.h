// Loaded modules: which module an address belongs to, and the file it was loaded from.
#pragma once

#include <optional>
#include <string>

#include "platform/win32/types.h"

// The module whose mapping contains the address (its load address), or null.
HMODULE ModuleFromAddress(const void* address);
// The path the module was loaded from, as the loader recorded it.
std::optional<std::string> ModuleFileName(HMODULE module);
// Test hook: from now on the module's path is `path` (an empty one included, as a loader that lost
// it would report); nullopt gives the loader's own back.
void OverrideModuleFileName(HMODULE module, std::optional<std::string> path);

// Win32 form: copies the path (truncated to capacity - 1 characters and terminated); answers
// the characters copied without the terminator, `capacity` when truncated, 0 on failure.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD capacity);
// The same in the ANSI code page (UTF-8 here); a truncated path is cut before a character that
// does not fit whole, never inside it.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD capacity);
