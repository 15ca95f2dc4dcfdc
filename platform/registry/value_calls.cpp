// Values: set and queried through an open key.
#include <cstring>

#include "platform/registry/key_object.h"
#include "platform/registry/store_gate.h"

using namespace registry;

namespace {

// Three ULONGs (TitleIndex, Type, DataLength) come before Data, so with 32-bit ULONGs this is 12
// bytes.
constexpr ULONG kPartialHeaderBytes = offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data);

// Lays a value out as KeyValuePartialInformation in the caller's buffer, as far as it fits; the
// header is written field by field because the caller's buffer need not be aligned.
NTSTATUS WritePartialInformation(ULONG type, const std::vector<uint8_t>& data, PVOID information,
                                 ULONG length, PULONG resultLength) {
    // SQLite keeps no blob beyond a billion bytes, so header and data together fit a ULONG.
    const ULONG dataLength = ULONG(data.size());
    *resultLength = kPartialHeaderBytes + dataLength;
    // *resultLength is already set, so a caller whose buffer cannot hold even the header learns
    // the full size it needs. Example: 4 data bytes and length 8 give STATUS_BUFFER_TOO_SMALL with
    // *resultLength 16, and nothing is written.
    if (length < kPartialHeaderBytes)
        return STATUS_BUFFER_TOO_SMALL;
    auto* bytes = static_cast<UCHAR*>(information);
    const ULONG header[] = {0, type, dataLength}; // TitleIndex, Type, DataLength
    // The header is written even when the data will not fit, so a caller with room for it learns
    // the type and length.
    std::memcpy(bytes, header, sizeof(header));
    // The subtraction cannot wrap, because length is at least the header size here. Example: 4
    // data bytes and length 14 leave 2 bytes of room, so the answer is STATUS_BUFFER_OVERFLOW with
    // the header written and no data.
    if (length - kPartialHeaderBytes < dataLength)
        return STATUS_BUFFER_OVERFLOW;
    if (dataLength > 0)
        std::memcpy(bytes + kPartialHeaderBytes, data.data(), dataLength);
    return STATUS_SUCCESS;
}

// A null name is refused, and TextOf's failure status passes through unchanged; MakeValueName
// decides whether the text is an acceptable value name.
NTSTATUS ValueNameOf(PUNICODE_STRING valueName, StoredName& name) {
    std::u16string_view text;
    if (!valueName)
        return STATUS_INVALID_PARAMETER;
    if (NTSTATUS status = TextOf(valueName, text); !NT_SUCCESS(status))
        return status;
    return MakeValueName(text, name);
}

} // namespace

// Order matters: an injected failure is taken before any argument is checked, so every call counts
// as one, even an invalid one. The key reference needs KEY_QUERY_VALUE.
NTSTATUS ZwQueryValueKey(HANDLE key, PUNICODE_STRING valueName, KEY_VALUE_INFORMATION_CLASS informationClass,
                         PVOID information, ULONG length, PULONG resultLength) {
    AssertIrqlAtMost(PASSIVE_LEVEL, "ZwQueryValueKey above passive level");
    if (std::optional<NTSTATUS> injected = TakeInjectedFailure())
        return *injected;
    // Basic and Full information are recognised but not served; any other class other than Partial
    // is an invalid parameter.
    if (informationClass == KeyValueBasicInformation || informationClass == KeyValueFullInformation)
        return STATUS_NOT_IMPLEMENTED;
    // A null buffer is allowed only with length 0, which is a size probe. It ends in
    // STATUS_BUFFER_TOO_SMALL with the needed size.
    if (informationClass != KeyValuePartialInformation || !resultLength || (!information && length > 0))
        return STATUS_INVALID_PARAMETER;
    StoredName name;
    if (NTSTATUS status = ValueNameOf(valueName, name); !NT_SUCCESS(status))
        return status;
    KeyReference reference;
    if (NTSTATUS status = reference.Take(key, KEY_QUERY_VALUE); !NT_SUCCESS(status))
        return status;

    ULONG type = REG_NONE;
    std::vector<uint8_t> data;
    const NTSTATUS status = RunOnStore([&](KeyStore& store, uint64_t generation) {
        // Refuses a key object opened on an earlier store, identified by `generation`, before the
        // key id is used in the current one.
        if (NTSTATUS stale = reference.CheckStore(generation); !NT_SUCCESS(stale))
            return stale;
        return store.ReadValue(reference.Key(), name, type, data);
    });
    // A failed read reports no size, unlike the buffer-size failures below, which report the full
    // size.
    if (!NT_SUCCESS(status)) {
        *resultLength = 0;
        return status;
    }
    // The value was copied into locals during the run, so laying it into the caller's buffer
    // happens after the registry lock is released.
    return WritePartialInformation(type, data, information, length, resultLength);
}

// The unnamed third argument is not used. Null data is accepted only with size 0, which stores an
// empty value.
NTSTATUS ZwSetValueKey(HANDLE key, PUNICODE_STRING valueName, ULONG, ULONG type, PVOID data, ULONG dataSize) {
    AssertIrqlAtMost(PASSIVE_LEVEL, "ZwSetValueKey above passive level");
    if (std::optional<NTSTATUS> injected = TakeInjectedFailure())
        return *injected;
    if ((!data && dataSize > 0) || dataSize > kMaximumValueBytes)
        return STATUS_INVALID_PARAMETER;
    StoredName name;
    if (NTSTATUS status = ValueNameOf(valueName, name); !NT_SUCCESS(status))
        return status;
    KeyReference reference;
    if (NTSTATUS status = reference.Take(key, KEY_SET_VALUE); !NT_SUCCESS(status))
        return status;

    const std::span<const uint8_t> bytes(static_cast<const uint8_t*>(data), dataSize);
    return RunOnStore([&](KeyStore& store, uint64_t generation) {
        if (NTSTATUS stale = reference.CheckStore(generation); !NT_SUCCESS(stale))
            return stale;
        // SetValue answering false becomes STATUS_KEY_DELETED: the key the handle names is no
        // longer in the store.
        return store.SetValue(reference.Key(), name, type, bytes) ? STATUS_SUCCESS : STATUS_KEY_DELETED;
    });
}
