// Loading a module's strings and icons (registered with RegisterModuleResources). An unknown
// module sets ERROR_RESOURCE_TYPE_NOT_FOUND, an unknown id ERROR_RESOURCE_NAME_NOT_FOUND.
#pragma once

#include "platform/win32/resources.h"
#include "platform/win32/window_types.h"

// Copies the string (truncated to capacity - 1 units, terminated) and answers the units copied.
// A capacity of 0 stores a pointer to the read-only resource text in *(LPCWSTR*)buffer instead and
// answers its length. 0 when the string does not exist.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int capacity);
// The same text as UTF-8; truncation never splits a character. A capacity of 0 answers 0.
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int capacity);
// The icon resource MAKEINTRESOURCEW(id); loading the same icon twice answers the same handle.
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
// The icon's pixels (0xAARRGGBB, rows top to bottom) and size, for a display; null when the
// handle is not an icon.
const uint32_t* IconPixels(HICON icon, int& width, int& height);
