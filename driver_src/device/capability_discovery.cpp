/*
 * Discovers what a camera offers and switches the matching property items on or off.
 * DiscoverCapabilities builds the property table before anything is bound or enabled, then binds
 * feature records to their items. It then reads the feature inquiry words and the maker's firmware
 * and capability words, and sets up each feature slot, the trigger, auto functions, control
 * registers and description. After the format catalogue it enables Format7 items, sets colour
 * defaults and creates the defect map. Unreadable registers mostly read as 0 or end a step early;
 * only the table, the catalogue and the defect map creation can fail the call.
 */
#include "driver_src/device/capability_discovery.h"

#include <cstring>

#include "driver_src/controls/device_property_table.h"
#include "driver_src/controls/exposure_tables.h"
#include "driver_src/controls/feature_layout.h"
#include "driver_src/controls/feature_registers.h"
#include "driver_src/controls/feature_slots.h"
#include "driver_src/controls/settings_persistence.h"
#include "driver_src/controls/static_property_sets.h"
#include "driver_src/device/bus_requests.h"
#include "driver_src/device/register_access.h"
#include "driver_src/device/register_map.h"
#include "driver_src/imaging/defect_pixel_map.h"
#include "driver_src/stream/format_catalogue.h"
#include "include/zeldcam/identifiers.h"
#include "include/zeldcam/property_ids.h"

namespace {

using namespace zeldcam::ids;
namespace caps = regs::maker::caps;

// A property item a feature's discovery switches on or off.
struct Item {
    // Set is null for "no item"; Enable with such an Item does nothing.
    const GUID* Set;
    ULONG Id;
};
constexpr Item kNoItem{nullptr, 0};

// The items a feature slot's set-up switches on (and a failed or absent one off). Where the camera
// reports the feature and which item reports its range come from the slot table.
struct SlotDiscovery {
    FeatureSlot Slot;
    // Unfilled entries are zero-initialised, so a slot with fewer than three items carries
    // null-set entries that Enable skips. kSlotTriggerDelay's {} is such a slot.
    Item Enabled[3];   // by a successful set-up
    Item WithOnePush;  // when the feature also offers one-push
    Item WithAbsolute; // when it also offers absolute control
};

// Each of the 13 slots in kSetUpOrder has exactly one entry here, so DiscoveryOf finds them all.
// kSlotExposureAutoMax has no entry and is set up by SetUpExposureAutoMax instead.
const SlotDiscovery kSlots[] = {
    {kSlotBrightness,
     {{&PROPSETID_VIDCAP_VIDEOPROCAMP, KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS}},
     kNoItem,
     kNoItem},
    {kSlotAutoExposure, {{&PROPSETID_ORVEX_CONTROL, kControlAutoExposureReference}}, kNoItem, kNoItem},
    {kSlotSharpness, {{&PROPSETID_VIDCAP_VIDEOPROCAMP, KSPROPERTY_VIDEOPROCAMP_SHARPNESS}}, kNoItem, kNoItem},
    {kSlotWhiteBalance,
     {{&PROPSETID_VIDCAP_VIDEOPROCAMP, KSPROPERTY_VIDEOPROCAMP_WHITEBALANCE},
      {&PROPSETID_ORVEX_CONTROL, kControlWhiteBalanceUB},
      {&PROPSETID_ORVEX_CONTROL, kControlWhiteBalanceVR}},
     {&PROPSETID_ORVEX_CONTROL, kControlOnePushWhiteBalance},
     kNoItem},
    {kSlotHue, {{&PROPSETID_VIDCAP_VIDEOPROCAMP, KSPROPERTY_VIDEOPROCAMP_HUE}}, kNoItem, kNoItem},
    {kSlotSaturation,
     {{&PROPSETID_VIDCAP_VIDEOPROCAMP, KSPROPERTY_VIDEOPROCAMP_SATURATION}},
     kNoItem,
     kNoItem},
    {kSlotGamma, {{&PROPSETID_VIDCAP_VIDEOPROCAMP, KSPROPERTY_VIDEOPROCAMP_GAMMA}}, kNoItem, kNoItem},
    {kSlotGain,
     {{&PROPSETID_VIDCAP_VIDEOPROCAMP, KSPROPERTY_VIDEOPROCAMP_GAIN}},
     kNoItem,
     {&PROPSETID_ORVEX_CONTROL, kControlGainHundredthsDb}},
    {kSlotIris, {{&PROPSETID_VIDCAP_CAMERACONTROL, KSPROPERTY_CAMERACONTROL_IRIS}}, kNoItem, kNoItem},
    {kSlotFocus,
     {{&PROPSETID_VIDCAP_CAMERACONTROL, KSPROPERTY_CAMERACONTROL_FOCUS}},
     {&PROPSETID_ORVEX_CONTROL, kControlOnePushFocus},
     kNoItem},
    {kSlotTriggerDelay, {}, kNoItem, {&PROPSETID_ORVEX_CONTROL, kControlTriggerDelay}},
    {kSlotZoom, {{&PROPSETID_VIDCAP_CAMERACONTROL, KSPROPERTY_CAMERACONTROL_ZOOM}}, kNoItem, kNoItem},
    {kSlotShutter,
     {{&PROPSETID_VIDCAP_CAMERACONTROL, KSPROPERTY_CAMERACONTROL_EXPOSURE},
      {&PROPSETID_ORVEX_CONTROL, kControlShutterRegister}},
     kNoItem,
     {&PROPSETID_ORVEX_CONTROL, kControlShutterSeconds}},
};

// The order items are bound in, and the order features are set up in.
constexpr FeatureSlot kBindingOrder[] = {kSlotBrightness,   kSlotSharpness, kSlotHue,    kSlotSaturation,
                                         kSlotWhiteBalance, kSlotGain,      kSlotGamma,  kSlotFocus,
                                         kSlotZoom,         kSlotIris,      kSlotShutter};
// kBindingOrder leaves out kSlotAutoExposure and kSlotTriggerDelay, so only eleven records are
// bound, while all thirteen slots here are set up.
constexpr FeatureSlot kSetUpOrder[] = {
    kSlotBrightness,   kSlotSaturation,   kSlotHue,    kSlotSharpness, kSlotWhiteBalance,
    kSlotGain,         kSlotGamma,        kSlotZoom,   kSlotFocus,     kSlotIris,
    kSlotAutoExposure, kSlotTriggerDelay, kSlotShutter};

// The colour coefficients used when the camera offers none: rows of a 3x3 matrix, 64 = 1.0.
constexpr LONG kDefaultColorMatrix[9] = {90, -13, -13, -13, 90, -13, -13, -13, 90};
// kDefaultColorMatrix has nine entries, and each of its rows sums to 90 - 13 - 13 = 64, which is
// 1.0.
constexpr ULONG kColorMatrixCount = 9;
// SetColourDefaults switches these image-processing items together, on only for a colour camera.
constexpr ULONG kImageProcColourIds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12};

// Firmware windows in which the maker's families expose their capability word.
constexpr ULONG kCapsWindowFirst = 3028, kCapsWindowLast = 3100, kCapsFrom = 3113;
constexpr ULONG kEarlyFrameRateFirmware = 217; // below it (modulo 10000) FRAME_INTERVAL_INQ holds fps

constexpr LONG kExposureKeyDefault = -5; // 1/32 s, the family cameras' usual exposure
// With the 128-byte buffer this is 32 quadlets, the most ReadDescription fetches.
constexpr ULONG kMaxDescriptionQuadlets = sizeof(CountedString::Buffer) / 4;
// 2^32, one past the last 32-bit address; sums are compared against it in 64 bits.
constexpr ULONGLONG kAddressSpaceEnd = 0x100000000ULL;
constexpr ULONG kMinDefectMemoryBytes = 16; // the header and a terminator at least

// A linear search of kSlots; a slot without an entry stops the system with a bug check instead of
// returning.
const SlotDiscovery& DiscoveryOf(FeatureSlot slot) {
    for (const SlotDiscovery& entry : kSlots)
        if (entry.Slot == slot)
            return entry;
    KeBugCheckEx("DRIVER", "a feature slot without its discovery entry");
}

void Enable(DeviceExtension* device, const Item& item, bool enable) {
    if (item.Set)
        EnableDeviceProperty(device, *item.Set, item.Id, enable);
}

// Used for items that are not in a slot's table entry; unlike the Item overload it has no null
// case.
void Enable(DeviceExtension* device, const GUID& set, ULONG id, bool enable) {
    EnableDeviceProperty(device, set, id, enable);
}

// A register that reads as 0 when it cannot be read, as discovery takes every inquiry word.
ULONG ReadOrZero(DeviceExtension* device, ULONG address) {
    // A failed read and a register holding 0 look the same, so a failed feature inquiry read makes
    // every feature look absent.
    ULONG value = 0;
    return NT_SUCCESS(ReadRegister(device, address, &value)) ? value : 0;
}

// --- Step 2: items bound to their feature records ---------------------------------------------

void BindFeatureItems(DeviceExtension* device) {
    // Records are bound by address before any set-up fills them, whatever the later presence
    // checks find.
    for (FeatureSlot slot : kBindingOrder) {
        const FeatureSlotInfo& info = kFeatureSlots[slot];
        BindDeviceProperty(device, *info.BoundSet, info.BoundId, &device->Features[slot]);
    }
}

// Whether the camera reports the slot's feature in its feature inquiry words.
bool ReportedPresent(const FeatureSlotInfo& info, ULONG high, ULONG low) {
    // The slot table names the word and bit; any value other than kFeatureLoInquiry selects the
    // high word.
    const ULONG word = info.PresenceWord == FeaturePresenceWord::kFeatureLoInquiry ? low : high;
    return (word >> info.PresenceBit) & 1;
}

// --- Step 3: the features and the maker's words -----------------------------------------------

void ReadMakerWords(DeviceExtension* device) {
    // The version is stored even when unreadable, as 0.
    device->FirmwareVersion = ReadOrZero(device, regs::maker::FIRMWARE_VERSION);
    const ULONG firmware = device->FirmwareVersion;
    // The maker's families expose the capability word only in some firmware; other cameras always.
    const bool exposed = !IsMakerFamily(device) ||
                         (firmware >= kCapsWindowFirst && firmware <= kCapsWindowLast) ||
                         firmware >= kCapsFrom;
    // For a maker-family camera, firmware 3050 lies in 3028..3100 and 3120 is at or past 3113, so
    // both read the capability word. Firmware 3105, or an unreadable version (0), leaves
    // VendorCaps 0.
    device->VendorCaps = exposed ? ReadOrZero(device, regs::maker::CAPABILITY_FLAGS) : 0;
    // The modulo keeps the last four digits: firmware 20215 gives 215, below 217, so a
    // binning-family camera gets the flag. An unreadable version, 0, gets it too.
    if ((device->ModelFlags & kFamilyBinning) && firmware % 10000 < kEarlyFrameRateFirmware)
        device->ModelFlags |= kFlagEarlyFrameRateRegister;
}

// The maker's white balance, in place of the IIDC one: no saved setting is restored for it.
bool SetUpMakerWhiteBalance(DeviceExtension* device) {
    FeatureRecord& record = device->Features[kSlotWhiteBalance];
    // If any of the three checks fails, this returns false with nothing enabled; SetUpSlot then
    // zeroes Inquiry and switches the slot's items off.
    if (!NT_SUCCESS(ReadRegister(device, regs::maker::WHITE_BALANCE_INQ, &record.Inquiry)) ||
        !regs::HasBit(record.Inquiry, regs::inquiry::kPresent) ||
        !NT_SUCCESS(ReadRegister(device, regs::maker::WHITE_BALANCE, &record.Control)))
        return false;
    record.Minimum = regs::inquiry::Minimum(record.Inquiry);
    record.Maximum = regs::inquiry::Maximum(record.Inquiry);
    record.Stepping.Bounds = {LONG(record.Minimum), LONG(record.Maximum)};
    // The startup value is the control register's low byte; minimum and maximum come from the
    // inquiry word.
    record.ValueAtStartup = record.Control & 0xFF;
    record.DefaultValue = LONG(record.ValueAtStartup);
    // This third white-balance item is switched only here, not through the slot's table entry.
    Enable(device, PROPSETID_ORVEX_CONTROL, kControlWhiteBalanceThird, true);
    device->MakerWhiteBalance = TRUE;
    return true;
}

void SetUpSlot(DeviceExtension* device, FeatureSlot slot, ULONG high, ULONG low) {
    const SlotDiscovery& discovery = DiscoveryOf(slot);
    const FeatureSlotInfo& info = kFeatureSlots[slot];
    FeatureRecord& record = device->Features[slot];
    bool ready;
    // With the maker's white-balance capability, the IIDC presence bit is not consulted, and a
    // failed maker set-up does not fall back to SetUpFeature.
    if (slot == kSlotWhiteBalance && (device->VendorCaps & caps::kWhiteBalance))
        ready = SetUpMakerWhiteBalance(device);
    else
        ready = ReportedPresent(info, high, low) &&
                NT_SUCCESS(
                    SetUpFeature(device, info.Name, info.Offset, &record, FeatureRegisterBase(device, info)));
    // Zeroing Inquiry makes Present() false for later steps and clears the one-push and absolute
    // bits tested below.
    if (!ready)
        record.Inquiry = 0;
    // Items are switched off as well as on, so an absent feature ends with its items disabled.
    for (const Item& item : discovery.Enabled)
        Enable(device, item, ready);
    Enable(device, discovery.WithOnePush, ready && regs::HasBit(record.Inquiry, regs::inquiry::kOnePush));
    Enable(device, discovery.WithAbsolute, ready && regs::HasBit(record.Inquiry, regs::inquiry::kAbsolute));
    // For the shutter, the exposure-key item needs absolute control on a maker-family camera.
    // SetExposureRange may switch it on afterwards for the Family1 and Family2 tables.
    if (slot == kSlotShutter)
        Enable(device, PROPSETID_ORVEX_CONTROL, kControlExposureKey,
               ready && regs::HasBit(record.Inquiry, regs::inquiry::kAbsolute) && IsMakerFamily(device));
}

bool Present(const FeatureRecord& record) {
    return regs::HasBit(record.Inquiry, regs::inquiry::kPresent);
}

void SetUpExposureAutoMax(DeviceExtension* device) {
    // Without a present shutter or the capability bit, this returns before switching its two items
    // either way.
    if (!Present(device->Features[kSlotShutter]) || !(device->VendorCaps & caps::kExposureAutoMax))
        return;
    FeatureRecord& record = device->Features[kSlotExposureAutoMax];
    const FeatureSlotInfo& info = kFeatureSlots[kSlotExposureAutoMax];
    const bool ready =
        NT_SUCCESS(SetUpFeature(device, info.Name, info.Offset, &record, FeatureRegisterBase(device, info)));
    if (!ready)
        record.Inquiry = 0;
    Enable(device, PROPSETID_ORVEX_CONTROL, kControlExposureAutoMaxSeconds, ready);
    Enable(device, PROPSETID_ORVEX_CONTROL, kControlExposureAutoMaxAutomatic,
           ready && regs::HasBit(record.Inquiry, regs::inquiry::kAutomatic));
}

// The range clients see for CAMERACONTROL EXPOSURE, in exposure keys where the camera allows.
void SetExposureRange(DeviceExtension* device) {
    FeatureRecord& shutter = device->Features[kSlotShutter];
    if (!Present(shutter))
        return; // EXPOSURE stays off; its range is never asked for
    // With absolute control, the range and default are converted from seconds into exposure keys.
    if (regs::HasBit(shutter.Inquiry, regs::inquiry::kAbsolute)) {
        shutter.Stepping.Bounds = {SecondsToExposureKey(shutter.AbsoluteMinimum),
                                   SecondsToExposureKey(shutter.AbsoluteMaximum)};
        shutter.DefaultValue = SecondsToExposureKey(shutter.AbsoluteAtStartup);
        return;
    }
    const ExposureTableEntry* first = nullptr;
    const ExposureTableEntry* last = nullptr;
    // Family1 is checked first, so a camera with both flags uses the Family1 table; first and last
    // are its first and last entries.
    if (device->ModelFlags & kFamily1) {
        first = std::begin(kExposureTableFamily1);
        last = std::end(kExposureTableFamily1) - 1;
    } else if (device->ModelFlags & kFamily2) {
        first = std::begin(kExposureTableFamily2);
        last = std::end(kExposureTableFamily2) - 1;
    }
    if (!first)
        return; // the register range from the set-up stays
    Enable(device, PROPSETID_ORVEX_CONTROL, kControlExposureKey, true);
    shutter.Stepping.Bounds = {first->Key, last->Key};
    shutter.DefaultValue = kExposureKeyDefault;
}

void SetUpTrigger(DeviceExtension* device, ULONG high) {
    // Both items are switched off first, so any early return leaves them off.
    Enable(device, PROPSETID_ORVEX_CONTROL, kControlTrigger, false);
    Enable(device, PROPSETID_ORVEX_CONTROL, kControlSoftwareTrigger, false);
    constexpr ULONG kTriggerPresenceBit = 19;
    ULONG inquiry = 0;
    // Bit 19 of the high feature inquiry word reports the trigger. Its inquiry register must then
    // be readable and carry its own present bit.
    if (!((high >> kTriggerPresenceBit) & 1) ||
        !NT_SUCCESS(ReadRegister(device, device->CommandRegisterBase + regs::TRIGGER_INQ, &inquiry)) ||
        !regs::HasBit(inquiry, regs::trigger_inquiry::kPresent))
        return;
    device->TriggerInquiry = inquiry;
    Enable(device, PROPSETID_ORVEX_CONTROL, kControlTrigger, true);
    Enable(device, PROPSETID_ORVEX_CONTROL, kControlSoftwareTrigger,
           regs::HasBit(inquiry, regs::trigger_inquiry::kSoftwareTrigger) ||
               (device->VendorCaps & caps::kSoftwareTrigger));
    ULONG saved = 0;
    if (NT_SUCCESS(ReadDwordSetting(device->RegistryDeviceObject, u"TriggerMode", &saved))) {
        // The saved polarity and mode come back; the trigger itself stays off until asked for.
        device->TriggerModeWord =
            regs::trigger_mode::kPresent |
            (saved & (regs::trigger_mode::kPolarityHigh | regs::trigger_mode::kModeMask));
        WriteRegister(device, device->CommandRegisterBase + regs::TRIGGER_MODE, device->TriggerModeWord);
    }
}

void ReadAutoFunctionBlocks(DeviceExtension* device) {
    constexpr ULONG kBlockBits[2] = {28, 22}; // inquiry bits of the two parameter blocks
    constexpr ULONG kPointers[2] = {regs::maker::AUTO_FUNCTION_PARAMS_1, regs::maker::AUTO_FUNCTION_PARAMS_2};
    for (int block = 0; block < 2; ++block) {
        // Bit 28 of AutoFunctionInquiry gates block 0, and bit 22 gates block 1.
        if (!((device->AutoFunctionInquiry >> kBlockBits[block]) & 1))
            continue;
        ULONG offset = 0, address = 0;
        // A pointer that cannot be read or converted ends the loop, so a bad block 0 also skips
        // block 1.
        if (!NT_SUCCESS(ReadRegister(device, kPointers[block], &offset)) ||
            !regs::AddressFromPointerRegister(offset, &address))
            return;
        device->AutoFunctionBlock[block] = address;
        // A failed parameter read is ignored and leaves that entry as it was.
        for (ULONG i = 0; i < 3; ++i)
            ReadRegister(device, address + 4 * i, &device->AutoFunctionParameters[block][i]);
    }
}

void SetUpAutoFunctions(DeviceExtension* device) {
    // The three capabilities are tried in this order and only the first that applies is used; only
    // the last path reads the inquiry word and parameter blocks.
    if (device->VendorCaps & caps::kPackedAutoFunctions) {
        Enable(device, PROPSETID_ORVEX_CONTROL, kControlAutoFunctions, true);
    } else if (device->VendorCaps & caps::kControl123) {
        Enable(device, PROPSETID_ORVEX_CONTROL, kControlRegister123, true);
    } else if ((device->VendorCaps & caps::kAutoFunctions) &&
               NT_SUCCESS(
                   ReadRegister(device, regs::maker::AUTO_FUNCTION_INQ, &device->AutoFunctionInquiry)) &&
               regs::HasBit(device->AutoFunctionInquiry, regs::inquiry::kPresent)) {
        ReadRegister(device, regs::maker::AUTO_FUNCTION, &device->AutoFunctionControl);
        Enable(device, PROPSETID_ORVEX_CONTROL, kControlAutoFunctions, true);
        ReadAutoFunctionBlocks(device);
    }
}

void EnableControlRegisters(DeviceExtension* device) {
    Enable(device, PROPSETID_ORVEX_CONTROL, kControlRegister122,
           (device->VendorCaps & caps::kControl122) != 0);
    // Family4 forces both items on after the capability bit has been applied. Nothing here
    // switches Register123 off, so an enable from SetUpAutoFunctions stands.
    if (device->ModelFlags & kFamily4) {
        Enable(device, PROPSETID_ORVEX_CONTROL, kControlRegister122, true);
        Enable(device, PROPSETID_ORVEX_CONTROL, kControlRegister123, true);
    }
}

// The camera's description text, at most 32 quadlets into the 128-byte buffer.
void ReadDescription(DeviceExtension* device) {
    if (!(device->VendorCaps & caps::kDescription))
        return;
    ULONG offset = 0, quadlets = 0, address = 0;
    if (!NT_SUCCESS(ReadRegister(device, regs::maker::DESCRIPTION_OFFSET, &offset)) ||
        !NT_SUCCESS(ReadRegister(device, regs::maker::DESCRIPTION_LENGTH, &quadlets)) || quadlets == 0 ||
        !regs::AddressFromPointerRegister(offset, &address))
        return;
    char text[sizeof(CountedString::Buffer)] = {};
    // A length of 40 quadlets is cut to 32, so 128 bytes are read. The scan below stops at 127
    // characters so the terminator fits, and a failed read leaves CameraDescription untouched.
    const ULONG bytes = 4 * (quadlets < kMaxDescriptionQuadlets ? quadlets : kMaxDescriptionQuadlets);
    if (!NT_SUCCESS(ReadBlock(device, address, text, bytes)))
        return;
    ULONG length = 0;
    while (length < sizeof(text) - 1 && text[length] != '\0')
        ++length;
    std::memcpy(device->CameraDescription.Buffer, text, length);
    device->CameraDescription.Buffer[length] = '\0';
    device->CameraDescription.Count = length + 1;
}

void DiscoverFeatures(DeviceExtension* device) {
    const ULONG base = device->CommandRegisterBase;
    // Both inquiry words are read once and shared by every slot. ReadMakerWords must come before
    // the loop, because white-balance set-up and later steps test VendorCaps.
    const ULONG high = ReadOrZero(device, base + regs::FEATURE_HI_INQ);
    const ULONG low = ReadOrZero(device, base + regs::FEATURE_LO_INQ);
    ReadMakerWords(device);
    for (FeatureSlot slot : kSetUpOrder)
        SetUpSlot(device, slot, high, low);
    // These run after the loop because they read the shutter record it has set up.
    SetUpExposureAutoMax(device);
    SetExposureRange(device);
    SetUpTrigger(device, high);
    SetUpAutoFunctions(device);
    EnableControlRegisters(device);
    ReadDescription(device);
}

// --- Steps 5 to 7 --------------------------------------------------------------------------------

void EnableFormat7Items(DeviceExtension* device) {
    // These flags are read only after BuildFormatCatalogue has run.
    if (device->Format7PositionAdjustable) {
        Enable(device, PROPSETID_ORVEX_CONTROL, kControlImageLeft, true);
        Enable(device, PROPSETID_ORVEX_CONTROL, kControlImageTop, true);
        Enable(device, PROPSETID_ORVEX_CONTROL, kControlCentreImage, true);
    }
    if (device->HasFormat7 && device->BinningCapable) {
        Enable(device, PROPSETID_ORVEX_CONTROL, kControlBinning, true);
        Enable(device, PROPSETID_ORVEX_FRAMERATE, kFrameRateIntervals, true);
    }
    // Set whether or not the position items were enabled.
    device->CentreImage = TRUE;
}

void SetColourDefaults(DeviceExtension* device) {
    std::memcpy(device->ColorMatrixDefaults, kDefaultColorMatrix, sizeof(kDefaultColorMatrix));
    ULONG offset = 0, address = 0;
    // Camera values replace the defaults one entry at a time: a read failing at index 4 keeps
    // entries 0 to 3 from the camera and 4 to 8 at their defaults.
    if ((device->VendorCaps & caps::kColorMatrix) &&
        NT_SUCCESS(ReadRegister(device, regs::maker::AUTO_EXPOSURE_PARAMS, &offset)) &&
        regs::AddressFromPointerRegister(offset, &address)) {
        for (ULONG i = 0; i < kColorMatrixCount; ++i) {
            ULONG value = 0;
            if (!NT_SUCCESS(ReadRegister(device, address + 4 * i, &value)))
                break;
            device->ColorMatrixDefaults[i] = LONG(value);
        }
    }
    const bool colour = (device->ModelFlags & kFlagColour) != 0;
    for (ULONG id : kImageProcColourIds)
        Enable(device, PROPSETID_ORVEX_IMAGEPROC, id, colour);
    if (colour) {
        device->GreenSmoothing = (device->VendorCaps & caps::kGreenSmoothing) != 0;
        device->ColorMatrixEnabled = TRUE;
        // Only a colour camera gets a working matrix; ColorMatrixDefaults is filled for every
        // camera.
        std::memcpy(device->ColorMatrix, device->ColorMatrixDefaults, sizeof(device->ColorMatrix));
    }
}

// The defect pixel map, for a camera that keeps a usable defect block in its memory.
NTSTATUS CreateDefectMemory(DeviceExtension* device) {
    if (!(device->VendorCaps & caps::kDefectMemory))
        return STATUS_SUCCESS;
    ULONG offset = 0, quadlets = 0, address = 0;
    // A missing capability, or an unreadable, zero-length or unconvertible pointer, yields success
    // with no map.
    if (!NT_SUCCESS(ReadRegister(device, regs::maker::MEMORY_BLOCK_OFFSET, &offset)) ||
        !NT_SUCCESS(ReadRegister(device, regs::maker::MEMORY_BLOCK_LENGTH, &quadlets)) || quadlets == 0 ||
        !regs::AddressFromPointerRegister(offset, &address))
        return STATUS_SUCCESS;
    const ULONGLONG bytes = ULONGLONG(quadlets) * 4;
    // The sum is taken in 64 bits: address 0xFFFFFFF0 with 8 quadlets gives 0x100000010, past
    // 2^32, so no map is made. Fewer than 4 quadlets is also turned away.
    if (bytes < kMinDefectMemoryBytes || address + bytes > kAddressSpaceEnd)
        return STATUS_SUCCESS; // no block a map could live in: a camera without defect memory
    // Only a failed map creation fails discovery; the result of LoadDefects is not used.
    NTSTATUS status = CreateDefectPixelMap(device, address, ULONG(bytes));
    if (!NT_SUCCESS(status))
        return status;
    LoadDefects(device); // a list that cannot be read leaves the map empty
    return STATUS_SUCCESS;
}

} // namespace

NTSTATUS DiscoverCapabilities(DeviceExtension* device) {
    // The table must exist before any bind or Enable below. A failure here or from the catalogue
    // returns at once, and the later steps do not run.
    NTSTATUS status = BuildDevicePropertyTable(device, kStaticPropertySets, kStaticPropertySetCount);
    if (!NT_SUCCESS(status))
        return status;
    BindFeatureItems(device);
    DiscoverFeatures(device);
    status = BuildFormatCatalogue(device);
    if (!NT_SUCCESS(status))
        return status;
    EnableFormat7Items(device);
    SetColourDefaults(device);
    return CreateDefectMemory(device);
}
