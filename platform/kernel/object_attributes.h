// Counted UTF-16 strings and the attributes that name an object when it is opened: the name, the
// object it is relative to, and how the name is compared.
#pragma once

#include "platform/kernel/nt_types.h"

using WCHAR = char16_t; // wide text is UTF-16, as on the platform the driver was written for
using PWSTR = WCHAR*;
using PCWSTR = const WCHAR*;

// A string of UTF-16 code units that need not be terminated. Length and MaximumLength count bytes.
struct UNICODE_STRING {
    USHORT Length;        // bytes in use
    USHORT MaximumLength; // bytes Buffer holds
    PWSTR Buffer;
};
static_assert(sizeof(UNICODE_STRING) == 16);
using PUNICODE_STRING = UNICODE_STRING*;
using PCUNICODE_STRING = const UNICODE_STRING*;

// Points `destination` at the terminated `source` (not copied). A null source gives the empty
// string; a source too long for a USHORT count is cut to the longest even length that still leaves
// room for its terminator.
void RtlInitUnicodeString(PUNICODE_STRING destination, PCWSTR source);

inline constexpr ULONG OBJ_CASE_INSENSITIVE = 0x00000040;
inline constexpr ULONG OBJ_KERNEL_HANDLE = 0x00000200;

// How an object is named and opened: ObjectName relative to the object RootDirectory is a handle
// of (registry keys), or unnamed (system threads).
struct OBJECT_ATTRIBUTES {
    ULONG Length; // sizeof(OBJECT_ATTRIBUTES)
    HANDLE RootDirectory;
    PUNICODE_STRING ObjectName;
    ULONG Attributes; // OBJ_* bits
    PVOID SecurityDescriptor;
    PVOID SecurityQualityOfService;
};
static_assert(sizeof(OBJECT_ATTRIBUTES) == 48);
using POBJECT_ATTRIBUTES = OBJECT_ATTRIBUTES*;

void InitializeObjectAttributes(POBJECT_ATTRIBUTES attributes, PUNICODE_STRING name, ULONG flags, HANDLE root,
                                PVOID securityDescriptor);
