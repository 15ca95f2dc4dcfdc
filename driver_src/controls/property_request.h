// One device property request as the set handlers see it, and the buffer checks every handler
// makes before it reads or writes: a get answers only into a buffer that holds its whole record
// (else STATUS_BUFFER_TOO_SMALL, nothing written), a set reads only from one that holds it (else
// STATUS_INVALID_PARAMETER).
#pragma once

#include "driver_src/device/device_extension.h"
#include "include/zeldcam/property_records.h"

struct PropertyRequest {
    DeviceExtension* Device;
    const KSPROPERTY* Property; // the client's input, InputSize bytes
    ULONG InputSize;
    void* Data; // the data buffer, DataSize bytes: the answer of a get, the value of a set
    ULONG DataSize;
    ULONG Returned; // bytes of Data the answer holds
    NTSTATUS Status;
};

template <typename Record> Record* AnswerRecord(PropertyRequest& request, NTSTATUS tooSmall = STATUS_BUFFER_TOO_SMALL) {
    if (request.DataSize < sizeof(Record) || !request.Data) {
        request.Status = tooSmall;
        request.Returned = 0;
        return nullptr;
    }
    return static_cast<Record*>(request.Data);
}

template <typename Record> const Record* ValueRecord(PropertyRequest& request, NTSTATUS tooSmall = STATUS_INVALID_PARAMETER) {
    if (request.DataSize < sizeof(Record) || !request.Data) {
        request.Status = tooSmall;
        request.Returned = 0;
        return nullptr;
    }
    return static_cast<const Record*>(request.Data);
}

// A set's answer: `bytes` returned on success, none otherwise.
inline void FinishSet(PropertyRequest& request, NTSTATUS status, ULONG bytes) {
    request.Status = status;
    request.Returned = NT_SUCCESS(status) ? bytes : 0;
}

// rec(value, flags, capabilities, minimum, maximum, default); the KSPROPERTY area stays as sent.
inline void FillRecord(ControlRecord* record, LONG value, ULONG flags, ULONG capabilities, LONG minimum,
                       LONG maximum, LONG defaultValue) {
    record->Value = value;
    record->Flags = flags;
    record->Capabilities = capabilities;
    record->Minimum = minimum;
    record->Maximum = maximum;
    record->Default = defaultValue;
}
