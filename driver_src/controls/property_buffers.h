// Byte-level access to the buffers of a property request, for the maker's sets whose records are
// laid out by offset: bounds checks, field reads and writes that tolerate any alignment, and the
// answer's status and byte count.
#pragma once

#include <algorithm>
#include <cstring>

#include "driver_src/controls/property_request.h"

// The size of the KSPROPERTY every input starts with and every record leaves room for.
inline constexpr ULONG kPropertyHeaderBytes = sizeof(KSPROPERTY);
static_assert(kPropertyHeaderBytes == 24);

// True when the data buffer is there and holds `bytes` bytes.
inline bool DataHolds(const PropertyRequest& request, ULONG bytes) {
    return request.Data && request.DataSize >= bytes;
}

inline UCHAR* DataBytes(const PropertyRequest& request) {
    return static_cast<UCHAR*>(request.Data);
}
inline const UCHAR* InputBytes(const PropertyRequest& request) {
    return reinterpret_cast<const UCHAR*>(request.Property);
}

// A field at a byte offset. Copied, since the client's buffers promise no alignment past the
// header and some records pack 64-bit fields at odd quadlets.
template <typename T> T LoadField(const UCHAR* buffer, ULONG offset) {
    T value;
    std::memcpy(&value, buffer + offset, sizeof(value));
    return value;
}
template <typename T> void StoreField(UCHAR* buffer, ULONG offset, T value) {
    std::memcpy(buffer + offset, &value, sizeof(value));
}

// Ends a request: on success `bytes` of answer, never more than the data buffer holds; on failure
// none.
inline void FinishRequest(PropertyRequest& request, NTSTATUS status, ULONG bytes) {
    request.Status = status;
    request.Returned = NT_SUCCESS(status) ? std::min(bytes, request.DataSize) : 0;
}
