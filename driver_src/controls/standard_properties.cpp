/*
 * Answers the four standard video capture property sets by sending each item to a camera feature
 * slot or register. Every get or set first checks the data buffer with AnswerRecord or
 * ValueRecord, then picks a path by property id. Ids in the integer tables go to GetFeatureInteger
 * and SetFeatureInteger. White balance, gain, exposure, trigger mode, frame rates and dropped
 * frames each have their own path. Exposure travels as a key and is converted either through the
 * shutter's absolute registers or through the family's SHUTTER table. A register write that
 * succeeds is copied into the feature record or TriggerModeWord, which SaveAllSettings stores at
 * shutdown.
 */
#include "driver_src/controls/standard_properties.h"

#include <iterator>

#include "driver_src/controls/feature_layout.h"
#include "driver_src/controls/feature_registers.h"
#include "driver_src/controls/feature_slots.h"
#include "driver_src/device/register_access.h"
#include "driver_src/device/register_map.h"
#include "driver_src/stream/frame_delivery.h"
#include "driver_src/stream/range_queries.h"

namespace {

// Keeps bits 0 and 1 of a flags or capabilities word. The gain and exposure answers drop any
// higher bits that the feature record reports.
constexpr ULONG kLowTwoBits = 0x3;

// The feature slot a standard item reaches through the integer operations.
struct IntegerItem {
    // The property id within its set, compared exactly by FindItem.
    ULONG Id;
    // Indexes both device->Features and kFeatureSlots, so it must be below kFeatureSlotCount.
    FeatureSlot Slot;
};
// White balance and gain are left out on purpose: they need their own handlers. Any id found in no
// table falls through to STATUS_NOT_IMPLEMENTED.
constexpr IntegerItem kVideoProcAmpIntegers[] = {
    {KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, kSlotBrightness},
    {KSPROPERTY_VIDEOPROCAMP_HUE, kSlotHue},
    {KSPROPERTY_VIDEOPROCAMP_SATURATION, kSlotSaturation},
    {KSPROPERTY_VIDEOPROCAMP_SHARPNESS, kSlotSharpness},
    {KSPROPERTY_VIDEOPROCAMP_GAMMA, kSlotGamma},
};
// Exposure is left out here because it goes through the key conversion in GetExposureKey and
// SetExposureKey.
constexpr IntegerItem kCameraControlIntegers[] = {
    {KSPROPERTY_CAMERACONTROL_ZOOM, kSlotZoom},
    {KSPROPERTY_CAMERACONTROL_IRIS, kSlotIris},
    {KSPROPERTY_CAMERACONTROL_FOCUS, kSlotFocus},
};

// Linear search that returns the first entry with a matching id, or null so the caller can try its
// special cases.
template <size_t N> const IntegerItem* FindItem(const IntegerItem (&items)[N], ULONG id) {
    for (const IntegerItem& item : items)
        if (item.Id == id)
            return &item;
    return nullptr;
}

// The register offset of the slot, passed to the feature operations next to that slot's
// FeatureRecord. The slot is not range-checked here.
ULONG OffsetOf(FeatureSlot slot) {
    return kFeatureSlots[slot].Offset;
}

// Writes Value, Flags and Capabilities only on success. On failure the answer buffer keeps
// whatever the client sent in those fields.
NTSTATUS GetInteger(DeviceExtension* device, FeatureSlot slot, KSPROPERTY_VIDEOPROCAMP_S* out) {
    LONG value = 0;
    ULONG flags = 0, capabilities = 0;
    NTSTATUS status =
        GetFeatureInteger(device, OffsetOf(slot), &device->Features[slot], &value, &flags, &capabilities);
    if (NT_SUCCESS(status)) {
        out->Value = value;
        out->Flags = flags;
        out->Capabilities = capabilities;
    }
    return status;
}

// The client's Flags and Value go through unchanged. What the flag bits select is decided by
// SetFeatureInteger.
NTSTATUS SetInteger(DeviceExtension* device, FeatureSlot slot, const KSPROPERTY_VIDEOPROCAMP_S& in) {
    return SetFeatureInteger(device, OffsetOf(slot), &device->Features[slot], in.Flags, in.Value);
}

// The maker's fixed address when MakerWhiteBalance is set, otherwise an offset from
// CommandRegisterBase.
ULONG WhiteBalanceControlAddress(const DeviceExtension* device) {
    return device->MakerWhiteBalance ? regs::maker::WHITE_BALANCE
                                     : device->CommandRegisterBase + regs::WHITE_BALANCE;
}

// The white balance's automatic switch only: its values belong to the maker's control set.
NTSTATUS GetWhiteBalanceSwitch(DeviceExtension* device, KSPROPERTY_VIDEOPROCAMP_S* out) {
    // Value is always answered as 0. Flags is 1 when the register's automatic bit is set, and
    // Capabilities is 1 when the feature's inquiry word reports automatic support.
    ULONG control = 0;
    AcquireMutex(&device->RegisterMutex);
    NTSTATUS status = ReadRegister(device, WhiteBalanceControlAddress(device), &control);
    ReleaseMutex(&device->RegisterMutex);
    if (NT_SUCCESS(status)) {
        out->Value = 0;
        out->Flags = regs::HasBit(control, regs::control::kAutomatic) ? 1 : 0;
        out->Capabilities =
            regs::HasBit(device->Features[kSlotWhiteBalance].Inquiry, regs::inquiry::kAutomatic) ? 1 : 0;
    }
    return status;
}

// The read-modify-write stays inside a single hold of RegisterMutex, so another feature operation
// cannot change the register between the read and the write. Only bit 0 of flags is used.
NTSTATUS SetWhiteBalanceSwitch(DeviceExtension* device, ULONG flags) {
    AcquireMutex(&device->RegisterMutex);
    ULONG control = 0;
    const ULONG address = WhiteBalanceControlAddress(device);
    NTSTATUS status = ReadRegister(device, address, &control);
    // If the read failed, this value is worked out from 0 but never written, because the next step
    // checks status.
    const ULONG written = regs::control::WithBit(control, regs::control::kAutomatic, flags & 1);
    if (NT_SUCCESS(status))
        status = WriteRegister(device, address, written);
    // Kept like a change through the maker's set, so that the settings store it at shutdown.
    if (NT_SUCCESS(status))
        device->Features[kSlotWhiteBalance].Control = written;
    ReleaseMutex(&device->RegisterMutex);
    return status;
}

// Gain is read through the full control record rather than the integer path. Only Value and the
// masked Flags and Capabilities reach the answer.
NTSTATUS GetGain(DeviceExtension* device, KSPROPERTY_VIDEOPROCAMP_S* out) {
    ControlRecord record{};
    NTSTATUS status = GetFeatureRecord(device, OffsetOf(kSlotGain), &device->Features[kSlotGain],
                                       FeatureRegisterBase(device, kFeatureSlots[kSlotGain]), &record);
    if (NT_SUCCESS(status)) {
        out->Value = record.Value;
        out->Capabilities = record.Capabilities & kLowTwoBits;
        out->Flags = record.Flags & kLowTwoBits;
    }
    return status;
}

NTSTATUS SetGain(DeviceExtension* device, const KSPROPERTY_VIDEOPROCAMP_S& in) {
    // Zero-initialised, so every field except Value and Flags reaches SetFeatureRecord as 0.
    ControlRecord record{};
    record.Value = in.Value;
    record.Flags = in.Flags & kLowTwoBits; // on, and no one-push
    return SetFeatureRecord(device, OffsetOf(kSlotGain), &device->Features[kSlotGain],
                            FeatureRegisterBase(device, kFeatureSlots[kSlotGain]), record);
}

} // namespace

// The Family1 flag is tested first, so a model with both flags gets the family 1 table. Other
// models get null with count 0, which both exposure paths check.
const ExposureTableEntry* ExposureTableOf(const DeviceExtension* device, size_t* count) {
    if (device->ModelFlags & kFamily1) {
        *count = std::size(kExposureTableFamily1);
        return kExposureTableFamily1;
    }
    if (device->ModelFlags & kFamily2) {
        *count = std::size(kExposureTableFamily2);
        return kExposureTableFamily2;
    }
    *count = 0;
    return nullptr;
}

// The inquiry bit alone is not enough. A zero AbsoluteAddress also sends exposure down the table
// path.
bool ShutterHasAbsolute(const DeviceExtension* device) {
    const FeatureRecord& shutter = device->Features[kSlotShutter];
    return regs::HasBit(shutter.Inquiry, regs::inquiry::kAbsolute) && shutter.AbsoluteAddress != 0;
}

// Expects count of at least 1 and a table sorted by rising Shutter. It returns the key of the
// entry whose range [Shutter, next Shutter) holds the value, and the last entry's key when no
// range matches. Example: with entries (100, -3), (200, -2) and (400, -1), a shutter of 250 gives
// -2 and a shutter of 500 gives -1.
LONG ExposureKeyOfShutter(const ExposureTableEntry* table, size_t count, ULONG shutter) {
    for (size_t i = 0; i + 1 < count; ++i)
        if (table[i].Shutter <= shutter && shutter < table[i + 1].Shutter)
            return table[i].Key;
    return table[count - 1].Key;
}

// The outputs are written only on success. Flags and capabilities come back unmasked, and
// GetCameraControl masks them before answering.
NTSTATUS GetExposureKey(DeviceExtension* device, LONG* key, ULONG* flags, ULONG* capabilities) {
    FeatureRecord& shutter = device->Features[kSlotShutter];
    if (ShutterHasAbsolute(device)) {
        AbsExposureRecord record{};
        NTSTATUS status =
            GetFeatureAbsolute(device, OffsetOf(kSlotShutter), &shutter,
                               FeatureRegisterBase(device, kFeatureSlots[kSlotShutter]), &record);
        if (NT_SUCCESS(status)) {
            *key = SecondsToExposureKey(record.Value);
            *flags = record.Flags;
            *capabilities = record.Capabilities;
        }
        return status;
    }
    size_t count = 0;
    const ExposureTableEntry* table = ExposureTableOf(device, &count);
    if (!table)
        return STATUS_NOT_SUPPORTED;
    LONG value = 0;
    // Reads the raw SHUTTER register value, which is then mapped to a key through the family
    // table.
    NTSTATUS status =
        GetFeatureInteger(device, OffsetOf(kSlotShutter), &shutter, &value, flags, capabilities);
    if (NT_SUCCESS(status))
        *key = ExposureKeyOfShutter(table, count, ULONG(value));
    return status;
}

// The absolute path turns the key into seconds with ExposureKeyToSeconds. The table path writes
// the SHUTTER value of the matching entry as an integer.
NTSTATUS SetExposureKey(DeviceExtension* device, LONG key, ULONG flags) {
    FeatureRecord& shutter = device->Features[kSlotShutter];
    if (ShutterHasAbsolute(device)) {
        AbsExposureRecord record{};
        record.Value = ExposureKeyToSeconds(key);
        record.Flags = flags;
        return SetFeatureAbsolute(device, OffsetOf(kSlotShutter), &shutter,
                                  FeatureRegisterBase(device, kFeatureSlots[kSlotShutter]), record);
    }
    size_t count = 0;
    const ExposureTableEntry* table = ExposureTableOf(device, &count);
    if (!table)
        return STATUS_NOT_SUPPORTED;
    ULONG value = table[0].Shutter; // a key the table lacks takes the first entry's value
    // Every entry is scanned, so if a key appears more than once the last match wins. Example: key
    // -2 in the table above writes 200.
    for (size_t i = 0; i < count; ++i)
        if (table[i].Key == key)
            value = table[i].Shutter;
    return SetFeatureInteger(device, OffsetOf(kSlotShutter), &shutter, flags, LONG(value));
}

// Returned is set to the full record size even when the chosen path fails.
void GetVideoProcAmp(PropertyRequest& request) {
    auto* out = AnswerRecord<KSPROPERTY_VIDEOPROCAMP_S>(request);
    if (!out)
        return;
    DeviceExtension* device = request.Device;
    const ULONG id = request.Property->Id;
    if (const IntegerItem* item = FindItem(kVideoProcAmpIntegers, id))
        request.Status = GetInteger(device, item->Slot, out);
    else if (id == KSPROPERTY_VIDEOPROCAMP_WHITEBALANCE)
        request.Status = GetWhiteBalanceSwitch(device, out);
    else if (id == KSPROPERTY_VIDEOPROCAMP_GAIN)
        request.Status = GetGain(device, out);
    else
        request.Status = STATUS_NOT_IMPLEMENTED;
    request.Returned = sizeof(KSPROPERTY_VIDEOPROCAMP_S);
}

// Status starts as STATUS_NOT_IMPLEMENTED, so an unmatched id reaches FinishSet and returns no
// bytes.
void SetVideoProcAmp(PropertyRequest& request) {
    const auto* in = ValueRecord<KSPROPERTY_VIDEOPROCAMP_S>(request);
    if (!in)
        return;
    DeviceExtension* device = request.Device;
    const ULONG id = request.Property->Id;
    NTSTATUS status = STATUS_NOT_IMPLEMENTED;
    if (const IntegerItem* item = FindItem(kVideoProcAmpIntegers, id))
        status = SetInteger(device, item->Slot, *in);
    else if (id == KSPROPERTY_VIDEOPROCAMP_WHITEBALANCE)
        status = SetWhiteBalanceSwitch(device, in->Flags);
    else if (id == KSPROPERTY_VIDEOPROCAMP_GAIN)
        status = SetGain(device, *in);
    FinishSet(request, status, sizeof(KSPROPERTY_VIDEOPROCAMP_S));
}

// Exposure is the only camera control item not taken by the integer table. Its flags and
// capabilities are masked to the low two bits here.
void GetCameraControl(PropertyRequest& request) {
    auto* out = AnswerRecord<KSPROPERTY_CAMERACONTROL_S>(request);
    if (!out)
        return;
    DeviceExtension* device = request.Device;
    const ULONG id = request.Property->Id;
    if (const IntegerItem* item = FindItem(kCameraControlIntegers, id)) {
        request.Status = GetInteger(device, item->Slot, out);
    } else if (id == KSPROPERTY_CAMERACONTROL_EXPOSURE) {
        LONG key = 0;
        ULONG flags = 0, capabilities = 0;
        request.Status = GetExposureKey(device, &key, &flags, &capabilities);
        if (NT_SUCCESS(request.Status)) {
            out->Value = key;
            out->Flags = flags & kLowTwoBits;
            out->Capabilities = capabilities & kLowTwoBits;
        }
    } else {
        request.Status = STATUS_NOT_IMPLEMENTED;
    }
    request.Returned = sizeof(KSPROPERTY_CAMERACONTROL_S);
}

void SetCameraControl(PropertyRequest& request) {
    const auto* in = ValueRecord<KSPROPERTY_CAMERACONTROL_S>(request);
    if (!in)
        return;
    DeviceExtension* device = request.Device;
    const ULONG id = request.Property->Id;
    NTSTATUS status = STATUS_NOT_IMPLEMENTED;
    if (const IntegerItem* item = FindItem(kCameraControlIntegers, id))
        status = SetInteger(device, item->Slot, *in);
    else if (id == KSPROPERTY_CAMERACONTROL_EXPOSURE)
        status = SetExposureKey(device, in->Value, in->Flags);
    FinishSet(request, status, sizeof(KSPROPERTY_CAMERACONTROL_S));
}

namespace {

// Looks only at the cached TriggerInquiry word and reads no register.
bool TriggerPresent(const DeviceExtension* device) {
    return regs::HasBit(device->TriggerInquiry, regs::trigger_inquiry::kPresent);
}

// With no trigger, it reports mode 0 and success without touching registers. After a successful
// read, only the on bit of the cached TriggerModeWord is refreshed, so SetVideoControl later
// rewrites the other bits exactly as cached.
NTSTATUS ReadTriggerMode(DeviceExtension* device, LONG* mode) {
    *mode = 0;
    if (!TriggerPresent(device))
        return STATUS_SUCCESS;
    AcquireMutex(&device->RegisterMutex);
    ULONG word = 0;
    NTSTATUS status = ReadRegister(device, device->CommandRegisterBase + regs::TRIGGER_MODE, &word);
    if (NT_SUCCESS(status)) {
        const bool on = regs::HasBit(word, regs::trigger_mode::kOn);
        *mode = on ? KS_VideoControlFlag_ExternalTriggerEnable : 0;
        device->TriggerModeWord =
            regs::control::WithBit(device->TriggerModeWord, regs::trigger_mode::kOn, on);
    }
    ReleaseMutex(&device->RegisterMutex);
    return status;
}

// The input must hold the whole frame-rates record, name stream 0, and give a RangeIndex below
// Catalogue.Count. Otherwise the request fails before any buffer is touched.
void GetFrameRates(PropertyRequest& request) {
    DeviceExtension* device = request.Device;
    const auto* in = reinterpret_cast<const KSPROPERTY_VIDEOCONTROL_FRAME_RATES_S*>(request.Property);
    if (request.InputSize < sizeof(*in) || in->StreamIndex != 0 ||
        in->RangeIndex >= device->Catalogue.Count) {
        request.Status = STATUS_INVALID_PARAMETER;
        return;
    }
    const ULONG width = ULONG(in->Width), height = ULONG(in->Height);
    ULONG count = 0;
    // A data size of 0 is a size query, made with capacity 0. Example: 5 intervals give
    // STATUS_BUFFER_OVERFLOW and 8 + 8 × 5 = 48 bytes.
    if (request.DataSize == 0) {
        request.Status = GetFrameIntervalList(device, in->RangeIndex, width, height, 0, nullptr, &count);
        if (request.Status == STATUS_BUFFER_OVERFLOW)
            request.Returned = sizeof(KSMULTIPLE_ITEM) + sizeof(LONGLONG) * count;
        return;
    }
    // At least 16 bytes are needed, which guarantees a capacity of at least one interval.
    if (request.DataSize < 2 * sizeof(KSMULTIPLE_ITEM) || !request.Data) {
        request.Status = STATUS_BUFFER_TOO_SMALL;
        return;
    }
    auto* head = static_cast<KSMULTIPLE_ITEM*>(request.Data);
    auto* intervals = reinterpret_cast<LONGLONG*>(head + 1);
    // The 8-byte KSMULTIPLE_ITEM head takes the place of one LONGLONG. Example: 48 bytes of data
    // give room for 5 intervals.
    const ULONG capacity = request.DataSize / sizeof(LONGLONG) - 1;
    request.Status = GetFrameIntervalList(device, in->RangeIndex, width, height, capacity, intervals, &count);
    // The head always records the size and count the full list needs, whether or not it fits.
    head->Size = ULONG(sizeof(KSMULTIPLE_ITEM) + sizeof(LONGLONG) * count);
    head->Count = count;
    // A list that does not fit leaves the head alone to say how much room it needs.
    request.Returned = count <= capacity ? head->Size : ULONG(sizeof(KSMULTIPLE_ITEM));
}

} // namespace

// Each case sets its own Status. When AnswerRecord rejects the buffer, its status stands and the
// case does nothing more.
void GetVideoControl(PropertyRequest& request) {
    DeviceExtension* device = request.Device;
    switch (request.Property->Id) {
    case KSPROPERTY_VIDEOCONTROL_CAPS:
        if (auto* out = AnswerRecord<KSPROPERTY_VIDEOCONTROL_CAPS_S>(request)) {
            // Reports whether an external trigger can be enabled, using only the cached inquiry
            // word.
            out->Mode = TriggerPresent(device) ? KS_VideoControlFlag_ExternalTriggerEnable : 0;
            request.Status = STATUS_SUCCESS;
            request.Returned = sizeof(*out);
        }
        break;
    case KSPROPERTY_VIDEOCONTROL_MODE:
        if (auto* out = AnswerRecord<KSPROPERTY_VIDEOCONTROL_MODE_S>(request)) {
            LONG mode = 0;
            // Returned is the full record size even if the register read fails, and in that case
            // Mode is 0.
            request.Status = ReadTriggerMode(device, &mode);
            out->Mode = mode;
            request.Returned = sizeof(*out);
        }
        break;
    case KSPROPERTY_VIDEOCONTROL_FRAME_RATES:
        GetFrameRates(request);
        break;
    default:
        request.Status = STATUS_NOT_IMPLEMENTED;
        break;
    }
}

// Only the mode item can be set. Every other id is rejected before the buffer is checked.
void SetVideoControl(PropertyRequest& request) {
    if (request.Property->Id != KSPROPERTY_VIDEOCONTROL_MODE) {
        request.Status = STATUS_NOT_IMPLEMENTED;
        return;
    }
    const auto* in = ValueRecord<KSPROPERTY_VIDEOCONTROL_MODE_S>(request);
    if (!in)
        return;
    DeviceExtension* device = request.Device;
    // A request with the Trigger flag, or a camera with no trigger, is refused and returns no
    // bytes.
    if ((in->Mode & KS_VideoControlFlag_Trigger) || !TriggerPresent(device)) {
        FinishSet(request, STATUS_INVALID_PARAMETER, 0);
        return;
    }
    AcquireMutex(&device->RegisterMutex);
    // Only the ExternalTriggerEnable bit of the request sets or clears the on bit. The other bits
    // come from the cached word, which changes only after the write succeeds.
    const ULONG word = regs::control::WithBit(device->TriggerModeWord, regs::trigger_mode::kOn,
                                              in->Mode & KS_VideoControlFlag_ExternalTriggerEnable);
    NTSTATUS status = WriteRegister(device, device->CommandRegisterBase + regs::TRIGGER_MODE, word);
    if (NT_SUCCESS(status))
        device->TriggerModeWord = word;
    ReleaseMutex(&device->RegisterMutex);
    FinishSet(request, status, sizeof(KSPROPERTY_VIDEOCONTROL_MODE_S));
}

void GetDroppedFramesProperty(PropertyRequest& request) {
    if (request.Property->Id != KSPROPERTY_DROPPEDFRAMES_CURRENT) {
        request.Status = STATUS_INVALID_PARAMETER;
        return;
    }
    // A buffer under 8 bytes gets STATUS_BUFFER_OVERFLOW. A buffer of at least 8 bytes that is
    // still smaller than the record gets AnswerRecord's STATUS_BUFFER_TOO_SMALL.
    if (request.DataSize < 8) {
        request.Status = STATUS_BUFFER_OVERFLOW;
        return;
    }
    auto* out = AnswerRecord<KSPROPERTY_DROPPEDFRAMES_CURRENT_S>(request);
    if (!out)
        return;
    DeviceExtension* device = request.Device;
    // The counters are filled under DeviceMutex, not RegisterMutex.
    AcquireMutex(&device->DeviceMutex);
    FillDeviceDroppedFrames(device, out);
    ReleaseMutex(&device->DeviceMutex);
    request.Status = STATUS_SUCCESS;
    request.Returned = sizeof(*out);
}
