// Where a Format_7 image sits on the sensor (left, top, centred) and the binning factor, in the
// maker's control set. The placement fields change under DeviceMutex, which also serialises the
// position write to an open stream's camera with the stream's own requests.
#include "driver_src/controls/maker_control_items.h"
#include "driver_src/stream/format7_registers.h"
#include "driver_src/stream/stream_extension.h"
#include "include/zeldcam/property_ids.h"

namespace maker_control {
namespace {

namespace ids = zeldcam::ids;

bool IsBinningFactor(LONG value) {
    return value == 1 || value == 2 || value == 4;
}

// Writes the open stream's image position again after a placement change. DeviceMutex held.
NTSTATUS PlaceOpenStream(DeviceExtension* device) {
    const StreamExtension* stream = device->OpenStream;
    if (!stream)
        return STATUS_SUCCESS;
    const ModeEntry& mode = device->ModeList.Items[stream->ModeIndex];
    if (!IsFormat7(mode))
        return STATUS_SUCCESS;
    return WriteImagePosition(device, mode, stream->CameraWidth, stream->CameraHeight);
}

// Applies a set of `id` with `value`; STATUS_INVALID_PARAMETER for an offset beyond the sensor.
NTSTATUS ApplyPlacement(DeviceExtension* device, ULONG id, LONG value) {
    if (id == ids::kControlCentreImage) {
        device->CentreImage = value != 0;
        return STATUS_SUCCESS;
    }
    const bool left = id == ids::kControlImageLeft;
    const ULONG limit = left ? device->Format7MaxWidth : device->Format7MaxHeight;
    if (value < 0 || ULONG(value) > limit)
        return STATUS_INVALID_PARAMETER;
    (left ? device->RequestedLeft : device->RequestedTop) = ULONG(value);
    return STATUS_SUCCESS;
}

} // namespace

void GetImagePlacement(PropertyRequest& request) {
    ControlRecord* out = ControlAnswer(request);
    if (!out)
        return;
    DeviceExtension* device = request.Device;
    AcquireMutex(&device->DeviceMutex);
    switch (request.Property->Id) {
    case ids::kControlImageLeft:
        FillRecord(out, LONG(device->CentreImage ? device->CurrentLeft : device->RequestedLeft), kControlFlagManual,
                   kCapabilityManual, 0, LONG(device->Format7MaxWidth), 0);
        break;
    case ids::kControlImageTop:
        FillRecord(out, LONG(device->CentreImage ? device->CurrentTop : device->RequestedTop), kControlFlagManual,
                   kCapabilityManual, 0, LONG(device->Format7MaxHeight), 0);
        break;
    default:
        FillRecord(out, device->CentreImage ? 1 : 0, kControlFlagManual, kCapabilityManual, 0, 1, 1);
        break;
    }
    ReleaseMutex(&device->DeviceMutex);
}

void SetImagePlacement(PropertyRequest& request) {
    const ControlRecord* in = ValueRecord<ControlRecord>(request);
    if (!in)
        return;
    DeviceExtension* device = request.Device;
    AcquireMutex(&device->DeviceMutex);
    NTSTATUS status = STATUS_SUCCESS;
    if (in->Flags & kControlFlagManual)
        status = ApplyPlacement(device, request.Property->Id, in->Value);
    if (NT_SUCCESS(status))
        status = PlaceOpenStream(device);
    ReleaseMutex(&device->DeviceMutex);
    FinishSet(request, status, sizeof(ControlRecord));
}

void GetBinning(PropertyRequest& request) {
    if (ControlRecord* out = ControlAnswer(request, STATUS_INVALID_PARAMETER))
        FillRecord(out, LONG(request.Device->BinningFactor), kControlFlagManual, kCapabilityManual, 1, 4, 1);
}

void SetBinning(PropertyRequest& request) {
    const ControlRecord* in = ValueRecord<ControlRecord>(request);
    if (!in)
        return;
    NTSTATUS status = STATUS_SUCCESS;
    if (in->Flags & kControlFlagManual) {
        if (IsBinningFactor(in->Value))
            request.Device->BinningFactor = ULONG(in->Value);
        else
            status = STATUS_INVALID_PARAMETER;
    }
    FinishSet(request, status, sizeof(ControlRecord));
}

} // namespace maker_control
