// The registry as a driver reaches it: the device's hardware key, subkeys opened or created by
// name (case-insensitively), typed values set and queried, handles closed with ZwClose. The store
// behind it is durable (registry_store.h); a driver never sees more than these calls.
#pragma once

#include "platform/kernel/kernel.h"

// Value types.
inline constexpr ULONG REG_NONE = 0;
inline constexpr ULONG REG_SZ = 1;
inline constexpr ULONG REG_BINARY = 3;
inline constexpr ULONG REG_DWORD = 4;

// Access rights of a key.
inline constexpr ACCESS_MASK KEY_QUERY_VALUE = 0x0001;
inline constexpr ACCESS_MASK KEY_SET_VALUE = 0x0002;
inline constexpr ACCESS_MASK KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr ACCESS_MASK KEY_READ = 0x00020019;
inline constexpr ACCESS_MASK KEY_WRITE = 0x00020006;
inline constexpr ACCESS_MASK KEY_ALL_ACCESS = 0x000F003F;

// Which of a device's keys IoOpenDeviceRegistryKey opens.
inline constexpr ULONG PLUGPLAY_REGKEY_DEVICE = 1; // the hardware key of the device instance
inline constexpr ULONG PLUGPLAY_REGKEY_DRIVER = 2;

inline constexpr ULONG OBJ_CASE_INSENSITIVE = 0x00000040;
inline constexpr ULONG REG_OPTION_NON_VOLATILE = 0;
inline constexpr ULONG REG_CREATED_NEW_KEY = 1;
inline constexpr ULONG REG_OPENED_EXISTING_KEY = 2;

inline constexpr NTSTATUS STATUS_OBJECT_NAME_NOT_FOUND = NtStatus(0xC0000034);

enum KEY_VALUE_INFORMATION_CLASS {
    KeyValueBasicInformation = 0,
    KeyValueFullInformation = 1,
    KeyValuePartialInformation = 2
};

// A value's type and data, as ZwQueryValueKey returns them: 12 bytes of header, then the data.
struct KEY_VALUE_PARTIAL_INFORMATION {
    ULONG TitleIndex;
    ULONG Type;
    ULONG DataLength;
    UCHAR Data[1];
};

// Opens the device's hardware key (PLUGPLAY_REGKEY_DEVICE). STATUS_INVALID_PARAMETER for a device
// the registry knows no key of (see registry::AssignDeviceKey).
NTSTATUS IoOpenDeviceRegistryKey(PDEVICE_OBJECT device, ULONG keyType, ACCESS_MASK access, PHANDLE key);
// Opens the key named by `attributes` (ObjectName relative to RootDirectory).
// STATUS_OBJECT_NAME_NOT_FOUND when it does not exist.
NTSTATUS ZwOpenKey(PHANDLE key, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes);
// Opens the key, creating it first when it does not exist; `disposition` (optional) says which.
NTSTATUS ZwCreateKey(PHANDLE key, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes, ULONG titleIndex,
                     PUNICODE_STRING className, ULONG createOptions, PULONG disposition);
// Returns a value's information of the given class into `information` (`length` bytes).
// STATUS_OBJECT_NAME_NOT_FOUND for a missing value; STATUS_BUFFER_OVERFLOW (with `resultLength` set
// and the header filled) when the data do not fit; STATUS_BUFFER_TOO_SMALL when not even the header does.
NTSTATUS ZwQueryValueKey(HANDLE key, PUNICODE_STRING valueName, KEY_VALUE_INFORMATION_CLASS informationClass,
                         PVOID information, ULONG length, PULONG resultLength);
// Sets a value; durable when it returns success.
NTSTATUS ZwSetValueKey(HANDLE key, PUNICODE_STRING valueName, ULONG titleIndex, ULONG type, PVOID data,
                       ULONG dataSize);
