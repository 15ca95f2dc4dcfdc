// The trigger in the maker's control set: the modes and polarity the camera offers and the mode it
// is in (TRIGGER_INQ as read at discovery, and the driver's copy of TRIGGER_MODE, which
// RegisterMutex guards), and the software trigger.
#include "driver_src/controls/feature_layout.h"
#include "driver_src/controls/maker_control_items.h"
#include "driver_src/device/register_access.h"
#include "driver_src/device/register_map.h"

namespace maker_control {
namespace {

using regs::Bit;
using regs::HasBit;

// Mode 14 is carried in kMode14Flag rather than in Value, so GetTrigger leaves Value as the client
// sent it when the camera is in mode 14.
constexpr ULONG kTriggerMode14 = 14;
// What the trigger item reports beyond the plain capability bits.
constexpr ULONG kTriggerModeCapability[4] = {0x100, 0x200, 0x400, 0x800}; // modes 0..3, TRIGGER_INQ bits 15..12
constexpr ULONG kPolaritySelectable = 0x1000000;                          // TRIGGER_INQ bit 25
constexpr ULONG kMode14Available = 0x2000000;                             // TRIGGER_INQ bit 1
constexpr ULONG kPolarityHighFlag = 0x1000000;
constexpr ULONG kTriggerOffFlag = 0x4;
constexpr ULONG kMode14Flag = 0x2000000;
constexpr ULONG kSoftwareTriggerFlag = 0x8;

// Maps TRIGGER_INQ bit 15 - mode to that mode's capability bit; for example, an inquiry with bits
// 15 and 13 set gives 0x100 | 0x400 = 0x500. Polarity and mode 14 use the same bit values as the
// flags but go into Capabilities.
ULONG TriggerCapabilities(ULONG inquiry) {
    ULONG capabilities = 0;
    for (ULONG mode = 0; mode < 4; ++mode)
        if (HasBit(inquiry, Bit(15 - mode)))
            capabilities |= kTriggerModeCapability[mode];
    if (HasBit(inquiry, Bit(25)))
        capabilities |= kPolaritySelectable;
    if (HasBit(inquiry, Bit(1)))
        capabilities |= kMode14Available;
    return capabilities;
}

// The off flag is set when kOn is clear, so an all-zero word reads as trigger off with low
// polarity.
ULONG TriggerFlags(ULONG word) {
    ULONG flags = 0;
    if (HasBit(word, regs::trigger_mode::kPolarityHigh))
        flags |= kPolarityHighFlag;
    if (!HasBit(word, regs::trigger_mode::kOn))
        flags |= kTriggerOffFlag;
    if (regs::trigger_mode::Mode(word) == kTriggerMode14)
        flags |= kMode14Flag;
    return flags;
}

// Keeps every bit except polarity, mode and on, and always sets kPresent. The mode is the low four
// bits of Value (Value 0x13 gives mode 3) unless kMode14Flag asks for mode 14. kOn is set unless
// the off flag is present.
ULONG NewTriggerWord(ULONG old, const ControlRecord& in) {
    const ULONG kept = old & ~(regs::trigger_mode::kPolarityHigh | regs::trigger_mode::kModeMask | regs::trigger_mode::kOn);
    ULONG word = regs::trigger_mode::kPresent | kept | (in.Flags & regs::trigger_mode::kPolarityHigh);
    word = regs::trigger_mode::WithMode(word, (in.Flags & kMode14Flag) ? kTriggerMode14 : ULONG(in.Value) & 0xF);
    if (!(in.Flags & kTriggerOffFlag))
        word |= regs::trigger_mode::kOn;
    return word;
}

} // namespace

// The answer is OR-ed into the record as the client sent it (clients send it zeroed).
void GetTrigger(PropertyRequest& request) {
    ControlRecord* out = ControlAnswer(request);
    if (!out)
        return;
    DeviceExtension* device = request.Device;
    // TriggerModeWord is copied under RegisterMutex because SetTrigger replaces it under the same
    // mutex. TriggerInquiry is fixed at discovery and is read without the lock.
    AcquireMutex(&device->RegisterMutex);
    const ULONG word = device->TriggerModeWord;
    ReleaseMutex(&device->RegisterMutex);
    out->Capabilities |= TriggerCapabilities(device->TriggerInquiry);
    out->Flags |= TriggerFlags(word);
    if (regs::trigger_mode::Mode(word) != kTriggerMode14)
        out->Value = LONG(regs::trigger_mode::Mode(word));
}

void SetTrigger(PropertyRequest& request) {
    const ControlRecord* in = ValueRecord<ControlRecord>(request);
    if (!in)
        return;
    DeviceExtension* device = request.Device;
    // Refuses the set before any write when TRIGGER_INQ lacks its presence bit.
    if (!HasBit(device->TriggerInquiry, regs::trigger_inquiry::kPresent)) {
        FinishSet(request, STATUS_NOT_SUPPORTED, 0);
        return;
    }
    // The read-modify-write of the cached word stays under the mutex so concurrent sets cannot
    // lose each other's bits.
    AcquireMutex(&device->RegisterMutex);
    const ULONG word = NewTriggerWord(device->TriggerModeWord, *in);
    const NTSTATUS status = WriteRegister(device, device->CommandRegisterBase + regs::TRIGGER_MODE, word);
    // The copy changes only after a successful write, so it keeps matching what the camera holds.
    if (NT_SUCCESS(status))
        device->TriggerModeWord = word;
    ReleaseMutex(&device->RegisterMutex);
    FinishSet(request, status, sizeof(ControlRecord));
}

void GetSoftwareTrigger(PropertyRequest& request) {
    if (ControlRecord* out = ControlAnswer(request))
        FillRecord(out, 0, 0, kSoftwareTriggerFlag, 0, 0, out->Default);
}

void SetSoftwareTrigger(PropertyRequest& request) {
    const ControlRecord* in = ValueRecord<ControlRecord>(request);
    if (!in)
        return;
    DeviceExtension* device = request.Device;
    NTSTATUS status = STATUS_SUCCESS;
    // Fires when Value is nonzero or the flag is set; otherwise the set succeeds without touching
    // the camera.
    if (in->Value != 0 || (in->Flags & kSoftwareTriggerFlag)) {
        // Maker-family cameras take a fixed register and value; others take the standard register
        // relative to CommandRegisterBase.
        status = IsMakerFamily(device)
                     ? WriteRegister(device, regs::maker::SOFTWARE_TRIGGER, regs::maker::kSoftwareTriggerAll)
                     : WriteRegister(device, device->CommandRegisterBase + regs::SOFTWARE_TRIGGER,
                                     regs::kSoftwareTriggerFire);
    }
    FinishSet(request, status, sizeof(ControlRecord));
}

} // namespace maker_control
