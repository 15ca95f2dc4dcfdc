// The registry as a driver reaches it: the device's hardware key, subkeys opened or created by
// name (case-insensitively), typed values set and queried, handles closed with ZwClose. The store
// behind it is durable (registry_store.h); a driver never sees more than these calls.
//
// Every call runs at passive level only. A call whose arguments are sound answers
// STATUS_REGISTRY_IO_FAILED while the registry is unavailable (no store, or a store that failed),
// and STATUS_KEY_DELETED for a handle whose key has been deleted since it was opened. Key handles
// are kernel object handles: each open key is one pool block under kKeyObjectTag until its handle
// is closed.
#pragma once

#include <cstddef>

#include "platform/kernel/kernel.h"

// Value types. Any type number is kept with its bytes; these are the ones the driver writes.
inline constexpr ULONG REG_NONE = 0;
inline constexpr ULONG REG_SZ = 1; // UTF-16 text with its terminator
inline constexpr ULONG REG_BINARY = 3;
inline constexpr ULONG REG_DWORD = 4; // a little-endian ULONG

// Access rights of a key. A handle grants what it was opened with.
inline constexpr ACCESS_MASK KEY_QUERY_VALUE = 0x0001;    // ZwQueryValueKey
inline constexpr ACCESS_MASK KEY_SET_VALUE = 0x0002;      // ZwSetValueKey
inline constexpr ACCESS_MASK KEY_CREATE_SUB_KEY = 0x0004; // ZwCreateKey making a key below this one
inline constexpr ACCESS_MASK KEY_READ = 0x00020019;
inline constexpr ACCESS_MASK KEY_WRITE = 0x00020006;
inline constexpr ACCESS_MASK KEY_ALL_ACCESS = 0x000F003F;

// Which of a device's keys IoOpenDeviceRegistryKey opens.
inline constexpr ULONG PLUGPLAY_REGKEY_DEVICE = 1; // the hardware key of the device instance
inline constexpr ULONG PLUGPLAY_REGKEY_DRIVER = 2;

inline constexpr ULONG REG_OPTION_NON_VOLATILE = 0;
inline constexpr ULONG REG_CREATED_NEW_KEY = 1;
inline constexpr ULONG REG_OPENED_EXISTING_KEY = 2;

// Key objects: their pool tag, and their type for ObReferenceObjectByHandle.
inline constexpr ULONG kKeyObjectTag = PoolTag("CmKy");
extern POBJECT_TYPE* CmKeyObjectType;

enum KEY_VALUE_INFORMATION_CLASS {
    KeyValueBasicInformation = 0,
    KeyValueFullInformation = 1,
    KeyValuePartialInformation = 2
};

// A value's type and data, as ZwQueryValueKey returns them: 12 bytes of header, then the data.
struct KEY_VALUE_PARTIAL_INFORMATION {
    ULONG TitleIndex; // always 0
    ULONG Type;
    ULONG DataLength; // bytes of data the value holds, whether or not they fitted
    UCHAR Data[1];
};
static_assert(offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data) == 12);

// Opens the device's hardware key (PLUGPLAY_REGKEY_DEVICE), creating it on first use.
// STATUS_INVALID_PARAMETER for another key type, or for a device the registry knows no key of
// (see registry::AssignDeviceKey).
NTSTATUS IoOpenDeviceRegistryKey(PDEVICE_OBJECT device, ULONG keyType, ACCESS_MASK access, PHANDLE key);
// Opens the key named by `attributes`: ObjectName relative to RootDirectory, an open key; levels
// separated by '\'; the empty name opens RootDirectory's key again. STATUS_OBJECT_NAME_NOT_FOUND
// when it does not exist; STATUS_OBJECT_PATH_SYNTAX_BAD without a RootDirectory or for a name
// starting with '\'; STATUS_OBJECT_NAME_INVALID for an empty or over-long level.
NTSTATUS ZwOpenKey(PHANDLE key, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes);
// Opens the key, creating its last level first when that does not exist (which needs
// KEY_CREATE_SUB_KEY on RootDirectory); `disposition` (optional) says which. Only the last level
// is created: a missing level above it is STATUS_OBJECT_NAME_NOT_FOUND, as with ZwOpenKey.
// Options other than REG_OPTION_NON_VOLATILE are STATUS_INVALID_PARAMETER.
NTSTATUS ZwCreateKey(PHANDLE key, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes, ULONG titleIndex,
                     PUNICODE_STRING className, ULONG createOptions, PULONG disposition);
// Returns a value's information of the given class into `information` (`length` bytes); only
// KeyValuePartialInformation is kept (the others: STATUS_NOT_IMPLEMENTED). Needs KEY_QUERY_VALUE.
// `resultLength` is set to the bytes the whole answer needs. STATUS_OBJECT_NAME_NOT_FOUND for a
// missing value; STATUS_BUFFER_OVERFLOW with the header filled (and no data) when the data do not
// fit; STATUS_BUFFER_TOO_SMALL when not even the header does.
NTSTATUS ZwQueryValueKey(HANDLE key, PUNICODE_STRING valueName, KEY_VALUE_INFORMATION_CLASS informationClass,
                         PVOID information, ULONG length, PULONG resultLength);
// Sets a value (any type, at most kMaximumValueBytes of data); durable when it returns success.
// Needs KEY_SET_VALUE.
inline constexpr ULONG kMaximumValueBytes = 1024 * 1024;
NTSTATUS ZwSetValueKey(HANDLE key, PUNICODE_STRING valueName, ULONG titleIndex, ULONG type, PVOID data,
                       ULONG dataSize);
