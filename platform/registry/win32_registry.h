// The registry as a Win32 program reaches it: keys opened below the predefined keys by path,
// string and binary values, subkeys enumerated, keys and trees deleted. It is the same registry
// the kernel's calls reach (registry.h): one store, one lock, the same failure handling, so a key a
// driver writes is the key a program reads.
//
// Where the predefined keys lie in the store:
//   HKEY_LOCAL_MACHINE  the store's root (where the kernel's device keys also live, below Enum)
//   HKEY_CLASSES_ROOT   the key "Software\Classes" below the root, created on first use
//
// Every call answers a Win32 error code: ERROR_REGISTRY_IO_FAILED while the registry is
// unavailable (no store, or a store that failed), ERROR_KEY_DELETED for a handle whose key has been
// deleted or whose store has been closed or replaced since it was opened, ERROR_INVALID_HANDLE for
// a handle that is not an open key (never opened, or closed). Key names are compared without
// regard to case and checked as the kernel's calls check them: an empty, over-long (more than 255
// characters) or ill-formed level is ERROR_INVALID_NAME, a path starting with '\' is
// ERROR_BAD_PATHNAME. Calls are safe from any thread; a handle may be used by several threads.
#pragma once

#include <cstdint>

#include "platform/com/win32_errors.h"
#include "platform/registry/registry.h"
#include "platform/win32/types.h"

// A key handle: a number the registry hands out, never dereferenced.
struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = ACCESS_MASK;
using LPDWORD = DWORD*;
using LPBYTE = BYTE*;
// Keys carry no security descriptor and no write time here; these are accepted and ignored.
struct SECURITY_ATTRIBUTES;
struct FILETIME;

// Predefined keys: always open, granting every right; closing one does nothing.
inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(uintptr_t{0x80000000});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t{0x80000002});

// The right to enumerate subkeys (RegEnumKeyExW); the other rights are the kernel's (registry.h).
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;

// Opens `subKey` below `key`, creating every missing level (which needs KEY_CREATE_SUB_KEY on
// `key`); `disposition` (optional) says REG_CREATED_NEW_KEY when the last level was made,
// REG_OPENED_EXISTING_KEY otherwise. The empty path opens `key` again. Options other than
// REG_OPTION_NON_VOLATILE, and a null `subKey` or `result`, are ERROR_INVALID_PARAMETER.
// `*result` is null after a failure.
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR className, DWORD options,
                        REGSAM access, const SECURITY_ATTRIBUTES* security, PHKEY result,
                        LPDWORD disposition);
// Opens `subKey` below `key` (null or empty: `key` again); ERROR_FILE_NOT_FOUND when a level is
// missing. Options other than 0 are ERROR_INVALID_PARAMETER. `*result` is null after a failure.
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
// Closes an open key; the handle is invalid from then on (handle numbers are never reused).
LSTATUS RegCloseKey(HKEY key);

// Sets a value (null or empty name: the key's default value) to `size` bytes of `data` of any type;
// a REG_SZ value holds its text with the terminator, counted in `size`. Durable when it returns
// ERROR_SUCCESS. Needs KEY_SET_VALUE. More than kMaximumValueBytes, or null data with a non-zero
// size, is ERROR_INVALID_PARAMETER.
LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// Reads a value: `type` (optional) gets its type; `size` the bytes it holds. With null `data`, the
// size alone is answered. With `data`, `*size` is the room it has: when the value does not fit,
// ERROR_MORE_DATA with the needed size in `*size` and nothing written to `data`. Data with a null
// `size`, or a non-null `reserved`, is ERROR_INVALID_PARAMETER; a missing value
// ERROR_FILE_NOT_FOUND. Text comes back exactly as it was set: a REG_SZ set without its terminator
// has none. Needs KEY_QUERY_VALUE.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD size);

// The name of the subkey at `index`, subkeys being in name order (compared without regard to
// case). `*nameChars` is the room in `name`, in characters with the terminator; on success it is
// the name's length without it. A name that does not fit is ERROR_MORE_DATA with `*nameChars` left
// as it was (256 characters always fit); past the last subkey ERROR_NO_MORE_ITEMS. Keys have no
// class here: a class buffer gets the empty text. Needs KEY_ENUMERATE_SUB_KEYS.
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD reserved,
                      LPWSTR className, LPDWORD classChars, FILETIME* lastWriteTime);

// Deletes `subKey` below `key` with its values (the empty path: `key` itself). A key with subkeys
// is refused with ERROR_ACCESS_DENIED, and so are the predefined keys themselves and the root;
// ERROR_FILE_NOT_FOUND when it does not exist. Open handles to it then answer ERROR_KEY_DELETED.
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
// Deletes `subKey` below `key` with everything below it in one durable step; with a null or empty
// `subKey`, every value and subkey of `key` goes and `key` stays. ERROR_FILE_NOT_FOUND when
// `subKey` does not exist.
LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey);
