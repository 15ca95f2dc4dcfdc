// The white balance in the maker's control set: its components (U/B, V/R and, in the maker's
// layout, a third), their automatic mode, and one-push adjustment. The control word lives in the
// standard WHITE_BALANCE register (U/B in bits 23..12, V/R in 11..0) or, when discovery chose the
// maker's white balance, in the maker's register (U/B 23..16, third 15..8, V/R 7..0). Every
// read-modify-write holds RegisterMutex.
#include "driver_src/controls/feature_layout.h"
#include "driver_src/controls/feature_record.h"
#include "driver_src/controls/maker_control_items.h"
#include "driver_src/device/register_access.h"
#include "driver_src/device/register_map.h"
#include "include/zeldcam/property_ids.h"

namespace maker_control {
namespace {

namespace ids = zeldcam::ids;
using regs::Bit;
using regs::HasBit;

// Where one component sits in the control word.
struct Field {
    ULONG Shift;
    ULONG Mask; // after shifting down
};

// The component an id addresses in the camera's layout; false for the third component of the
// standard layout, which has none.
bool FieldOf(const DeviceExtension* device, ULONG id, Field* field) {
    if (device->MakerWhiteBalance) {
        *field = id == ids::kControlWhiteBalanceUB ? Field{16, 0xFF}
                 : id == ids::kControlWhiteBalanceVR ? Field{0, 0xFF}
                                                      : Field{8, 0xFF};
        return true;
    }
    if (id == ids::kControlWhiteBalanceThird)
        return false;
    *field = id == ids::kControlWhiteBalanceUB ? Field{12, 0xFFF} : Field{0, 0xFFF};
    return true;
}

ULONG ControlAddress(const DeviceExtension* device) {
    return device->MakerWhiteBalance ? regs::maker::WHITE_BALANCE : device->CommandRegisterBase + regs::WHITE_BALANCE;
}

ULONG FlagsOf(ULONG control) {
    if (HasBit(control, regs::control::kAutomatic))
        return kControlFlagAutomatic;
    if (HasBit(control, regs::control::kOnePush))
        return kControlFlagOnePush;
    if (HasBit(control, regs::control::kOn))
        return kControlFlagManual;
    return 0;
}

ULONG CapabilitiesOf(ULONG inquiry) {
    return (HasBit(inquiry, regs::inquiry::kManual) ? kCapabilityManual : 0) |
           (HasBit(inquiry, regs::inquiry::kOnePush) ? kCapabilityOnePush : 0) |
           (HasBit(inquiry, regs::inquiry::kAutomatic) ? kCapabilityAutomatic : 0);
}

void AnswerComponent(const DeviceExtension* device, ULONG id, ULONG control, ControlRecord* out) {
    const FeatureRecord& feature = device->Features[kSlotWhiteBalance];
    out->Flags = FlagsOf(control);
    out->Capabilities = CapabilitiesOf(feature.Inquiry);
    out->Minimum = LONG(feature.Minimum);
    out->Maximum = LONG(feature.Maximum);
    out->Default = LONG(feature.ValueAtStartup);
    Field field{};
    if (FieldOf(device, id, &field))
        out->Value = LONG((control >> field.Shift) & field.Mask);
}

// The new control word of a component set; the word unchanged when nothing is to be written.
ULONG ChangedControl(const DeviceExtension* device, ULONG id, ULONG control, const ControlRecord& in) {
    if (in.Flags & kControlFlagAutomatic)
        return control | regs::control::kAutomatic;
    control &= ~regs::control::kAutomatic;
    Field field{};
    if (FieldOf(device, id, &field))
        control = (control & ~(field.Mask << field.Shift)) | ((ULONG(in.Value) & field.Mask) << field.Shift);
    return control;
}

} // namespace

void GetWhiteBalance(PropertyRequest& request) {
    ControlRecord* out = ControlAnswer(request);
    if (!out)
        return;
    DeviceExtension* device = request.Device;
    const ULONG id = request.Property->Id;
    AcquireMutex(&device->RegisterMutex);
    ULONG control = 0;
    request.Status = ReadRegister(device, ControlAddress(device), &control);
    if (NT_SUCCESS(request.Status)) {
        if (id == ids::kControlOnePushWhiteBalance)
            FillRecord(out, LONG((control >> 26) & 1), kControlFlagManual, kCapabilityManual, 0, 1, 0);
        else
            AnswerComponent(device, id, control, out);
        device->Features[kSlotWhiteBalance].Control = control;
    }
    ReleaseMutex(&device->RegisterMutex);
}

void SetWhiteBalance(PropertyRequest& request) {
    const ControlRecord* in = ValueRecord<ControlRecord>(request);
    if (!in)
        return;
    DeviceExtension* device = request.Device;
    const ULONG id = request.Property->Id;
    AcquireMutex(&device->RegisterMutex);
    ULONG control = 0;
    NTSTATUS status = ReadRegister(device, ControlAddress(device), &control);
    if (NT_SUCCESS(status)) {
        ULONG written = control;
        bool write = true;
        if (id == ids::kControlOnePushWhiteBalance) {
            write = (in->Flags & kControlFlagManual) && in->Value != 0;
            written = control | regs::control::kOnePush;
        } else {
            written = ChangedControl(device, id, control, *in);
        }
        if (write)
            status = WriteRegister(device, ControlAddress(device), written);
        if (NT_SUCCESS(status))
            device->Features[kSlotWhiteBalance].Control = write ? written : control;
    }
    ReleaseMutex(&device->RegisterMutex);
    FinishSet(request, status, sizeof(ControlRecord));
}

} // namespace maker_control
