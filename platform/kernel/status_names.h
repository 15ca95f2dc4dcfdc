// The names of the NT status codes the stand-ins use, for messages and for files that name a
// status (camera profiles).
#pragma once

#include <optional>
#include <string_view>

#include "platform/kernel/nt_types.h"

// One row of the name table: a status code and its name spelled exactly as the constant is.
struct NamedStatus {
    NTSTATUS status;
    const char* name;
};

// Both lookups below walk this one table, so a code added here becomes both printable and readable
// from a file. The search runs in declaration order, so if two rows held the same code,
// NameOfStatus would answer with the first of them.
inline constexpr NamedStatus kNamedStatuses[] = {
    {STATUS_SUCCESS, "STATUS_SUCCESS"},
    {STATUS_TIMEOUT, "STATUS_TIMEOUT"},
    {STATUS_PENDING, "STATUS_PENDING"},
    {STATUS_BUFFER_OVERFLOW, "STATUS_BUFFER_OVERFLOW"},
    {STATUS_DEVICE_BUSY, "STATUS_DEVICE_BUSY"},
    {STATUS_NO_DATA_DETECTED, "STATUS_NO_DATA_DETECTED"},
    {STATUS_UNSUCCESSFUL, "STATUS_UNSUCCESSFUL"},
    {STATUS_NOT_IMPLEMENTED, "STATUS_NOT_IMPLEMENTED"},
    {STATUS_ACCESS_VIOLATION, "STATUS_ACCESS_VIOLATION"},
    {STATUS_INVALID_HANDLE, "STATUS_INVALID_HANDLE"},
    {STATUS_INVALID_PARAMETER, "STATUS_INVALID_PARAMETER"},
    {STATUS_MORE_PROCESSING_REQUIRED, "STATUS_MORE_PROCESSING_REQUIRED"},
    {STATUS_ACCESS_DENIED, "STATUS_ACCESS_DENIED"},
    {STATUS_BUFFER_TOO_SMALL, "STATUS_BUFFER_TOO_SMALL"},
    {STATUS_OBJECT_TYPE_MISMATCH, "STATUS_OBJECT_TYPE_MISMATCH"},
    {STATUS_OBJECT_NAME_INVALID, "STATUS_OBJECT_NAME_INVALID"},
    {STATUS_OBJECT_NAME_NOT_FOUND, "STATUS_OBJECT_NAME_NOT_FOUND"},
    {STATUS_OBJECT_PATH_SYNTAX_BAD, "STATUS_OBJECT_PATH_SYNTAX_BAD"},
    {STATUS_INSUFFICIENT_RESOURCES, "STATUS_INSUFFICIENT_RESOURCES"},
    {STATUS_DEVICE_DATA_ERROR, "STATUS_DEVICE_DATA_ERROR"},
    {STATUS_IO_TIMEOUT, "STATUS_IO_TIMEOUT"},
    {STATUS_NOT_SUPPORTED, "STATUS_NOT_SUPPORTED"},
    {STATUS_CANCELLED, "STATUS_CANCELLED"},
    {STATUS_INVALID_ADDRESS, "STATUS_INVALID_ADDRESS"},
    {STATUS_REGISTRY_IO_FAILED, "STATUS_REGISTRY_IO_FAILED"},
    {STATUS_KEY_DELETED, "STATUS_KEY_DELETED"},
    {STATUS_INVALID_DEVICE_STATE, "STATUS_INVALID_DEVICE_STATE"},
    {STATUS_DEVICE_REMOVED, "STATUS_DEVICE_REMOVED"},
    {STATUS_HARDWARE_MEMORY_ERROR, "STATUS_HARDWARE_MEMORY_ERROR"},
};

// "STATUS_IO_TIMEOUT" for STATUS_IO_TIMEOUT; null for a code without a name here.
inline const char* NameOfStatus(NTSTATUS status) {
    for (const NamedStatus& named : kNamedStatuses)
        if (named.status == status)
            return named.name;
    // Null rather than an invented name, so a caller can tell an unnamed code from a named one.
    return nullptr;
}

// The inverse of NameOfStatus. The match is exact and case-sensitive, so "status_io_timeout" or a
// name with a trailing space gives nullopt. The optional keeps a failed lookup distinct from
// STATUS_SUCCESS, which is a valid answer.
inline std::optional<NTSTATUS> StatusFromName(std::string_view name) {
    for (const NamedStatus& named : kNamedStatuses)
        if (name == named.name)
            return named.status;
    return std::nullopt;
}
