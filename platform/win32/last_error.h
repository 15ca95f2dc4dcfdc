// The calling thread's last error, set by the window manager and the resource loaders.
#pragma once

#include "platform/com/win32_errors.h"
#include "platform/win32/types.h"

// Beside the codes every Win32 face shares (win32_errors.h), the window manager's own.
inline constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
inline constexpr DWORD ERROR_CONTROL_ID_NOT_FOUND = 1421;
inline constexpr DWORD ERROR_INVALID_INDEX = 1413;
inline constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
inline constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

void SetLastError(DWORD error);
DWORD GetLastError();
