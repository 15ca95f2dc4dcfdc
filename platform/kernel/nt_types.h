// Basic types and status codes of the kernel stand-in. Driver code reads like kernel code, so the
// platform's own spellings are kept.
#pragma once

#include "platform/common/truth_values.h"

#include <cstddef>
#include <cstdint>

using UCHAR = uint8_t;
using CHAR = char;
using CCHAR = int8_t;
using USHORT = uint16_t;
using CSHORT = int16_t;
using ULONG = uint32_t;
using PULONG = ULONG*;
using LONG = int32_t;
using ULONG_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using BOOLEAN = uint8_t;
using PVOID = void*;
using NTSTATUS = int32_t;
using HANDLE = void*; // an opaque handle the kernel or a bus driver hands out


union LARGE_INTEGER {
    struct {
        ULONG LowPart;
        LONG HighPart;
    };
    LONGLONG QuadPart;
};

// NT status codes. The top two bits give the class: 00 success, 01 informational,
// 10 warning, 11 error; NT_SUCCESS accepts the first two.
inline constexpr bool NT_SUCCESS(NTSTATUS status) {
    return status >= 0;
}

inline constexpr NTSTATUS NtStatus(uint32_t code) {
    return static_cast<NTSTATUS>(code);
}

inline constexpr NTSTATUS STATUS_SUCCESS = 0;
inline constexpr NTSTATUS STATUS_TIMEOUT = 0x102;
inline constexpr NTSTATUS STATUS_PENDING = 0x103;
inline constexpr NTSTATUS STATUS_BUFFER_OVERFLOW = NtStatus(0x80000005);
inline constexpr NTSTATUS STATUS_DEVICE_BUSY = NtStatus(0x80000011);
inline constexpr NTSTATUS STATUS_NO_DATA_DETECTED = NtStatus(0x80000022);
inline constexpr NTSTATUS STATUS_UNSUCCESSFUL = NtStatus(0xC0000001);
inline constexpr NTSTATUS STATUS_NOT_IMPLEMENTED = NtStatus(0xC0000002);
inline constexpr NTSTATUS STATUS_ACCESS_VIOLATION = NtStatus(0xC0000005);
inline constexpr NTSTATUS STATUS_INVALID_HANDLE = NtStatus(0xC0000008);
inline constexpr NTSTATUS STATUS_INVALID_PARAMETER = NtStatus(0xC000000D);
inline constexpr NTSTATUS STATUS_NO_SUCH_DEVICE = NtStatus(0xC000000E);
inline constexpr NTSTATUS STATUS_MORE_PROCESSING_REQUIRED = NtStatus(0xC0000016);
inline constexpr NTSTATUS STATUS_ACCESS_DENIED = NtStatus(0xC0000022);
inline constexpr NTSTATUS STATUS_BUFFER_TOO_SMALL = NtStatus(0xC0000023);
inline constexpr NTSTATUS STATUS_OBJECT_TYPE_MISMATCH = NtStatus(0xC0000024);
inline constexpr NTSTATUS STATUS_OBJECT_NAME_INVALID = NtStatus(0xC0000033);
inline constexpr NTSTATUS STATUS_OBJECT_NAME_NOT_FOUND = NtStatus(0xC0000034);
inline constexpr NTSTATUS STATUS_OBJECT_PATH_SYNTAX_BAD = NtStatus(0xC000003B);
inline constexpr NTSTATUS STATUS_INSUFFICIENT_RESOURCES = NtStatus(0xC000009A);
inline constexpr NTSTATUS STATUS_DEVICE_DATA_ERROR = NtStatus(0xC000009C);
inline constexpr NTSTATUS STATUS_IO_TIMEOUT = NtStatus(0xC00000B5);
inline constexpr NTSTATUS STATUS_NOT_SUPPORTED = NtStatus(0xC00000BB);
inline constexpr NTSTATUS STATUS_CANCELLED = NtStatus(0xC0000120);
inline constexpr NTSTATUS STATUS_NOT_FOUND = NtStatus(0xC0000225);
inline constexpr NTSTATUS STATUS_INVALID_ADDRESS = NtStatus(0xC0000141);
inline constexpr NTSTATUS STATUS_REGISTRY_IO_FAILED = NtStatus(0xC000014D);
inline constexpr NTSTATUS STATUS_KEY_DELETED = NtStatus(0xC000017C);
inline constexpr NTSTATUS STATUS_DEVICE_CONFIGURATION_ERROR = NtStatus(0xC0000182);
inline constexpr NTSTATUS STATUS_INVALID_DEVICE_STATE = NtStatus(0xC0000184);
inline constexpr NTSTATUS STATUS_FAIL_CHECK = NtStatus(0xC0000229);
inline constexpr NTSTATUS STATUS_NO_MATCH = NtStatus(0xC0000272);
inline constexpr NTSTATUS STATUS_DEVICE_REMOVED = NtStatus(0xC00002B6);
inline constexpr NTSTATUS STATUS_HARDWARE_MEMORY_ERROR = NtStatus(0xC0000709);

// Processor modes and wait reasons, accepted for fidelity; the stand-in treats them alike.
enum KPROCESSOR_MODE : CCHAR { KernelMode = 0, UserMode = 1 };
enum KWAIT_REASON { Executive = 0 };

// Stops the process the way a bug check stops a machine: a broken kernel rule is never survivable.
[[noreturn]] void KeBugCheckEx(const char* rule, const char* detail = nullptr);
