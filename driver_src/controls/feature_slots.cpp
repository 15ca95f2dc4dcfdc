/*
 * Holds the fourteen feature slots as constant data, plus the base-address lookup. kFeatureSlots
 * is indexed by FeatureSlot, so its entries must stay in enum order. kFeatureSaveOrder lists the
 * same fourteen slots once each, in a different order. FeatureRegisterBase turns a slot's Block
 * into the address its Offset counts from.
 */
#include "driver_src/controls/feature_slots.h"

#include "driver_src/device/register_map.h"

namespace {

using enum FeatureRegisterBlock;
using enum FeaturePresenceWord;
namespace feature = regs::feature;

// The maker's exposure auto maximum sits at this offset of the maker's blocks.
constexpr ULONG kExposureAutoMaxOffset = 0x74;
// PresenceBit for the exposure auto maximum: the bit number in the maker's capability word that
// marks the feature present.
constexpr ULONG kVendorCapsExposureAutoMax = 14;

} // namespace

// Presence bits in FEATURE_HI_INQ run down from 31 but skip 24 and 18. Shutter's bit 24 falls
// between Gamma (25) and Gain (23), yet its slot comes after Zoom. Zoom alone reads
// FEATURE_LO_INQ. The AutoExposure, TriggerDelay and ExposureAutoMax slots have a null set and
// bind no standard item.
const FeatureSlotInfo kFeatureSlots[kFeatureSlotCount] = {
    {u"Brightness", feature::BRIGHTNESS, kCommandRegisters, kFeatureHiInquiry, 31,
     &PROPSETID_VIDCAP_VIDEOPROCAMP, KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS},
    {u"AutoExposureReference", feature::AUTO_EXPOSURE, kCommandRegisters, kFeatureHiInquiry, 30, nullptr, 0},
    {u"Sharpness", feature::SHARPNESS, kCommandRegisters, kFeatureHiInquiry, 29,
     &PROPSETID_VIDCAP_VIDEOPROCAMP, KSPROPERTY_VIDEOPROCAMP_SHARPNESS},
    {u"WhiteBalance", feature::WHITE_BALANCE, kCommandRegisters, kFeatureHiInquiry, 28,
     &PROPSETID_VIDCAP_VIDEOPROCAMP, KSPROPERTY_VIDEOPROCAMP_WHITEBALANCE},
    {u"Hue", feature::HUE, kCommandRegisters, kFeatureHiInquiry, 27, &PROPSETID_VIDCAP_VIDEOPROCAMP,
     KSPROPERTY_VIDEOPROCAMP_HUE},
    {u"Saturation", feature::SATURATION, kCommandRegisters, kFeatureHiInquiry, 26,
     &PROPSETID_VIDCAP_VIDEOPROCAMP, KSPROPERTY_VIDEOPROCAMP_SATURATION},
    {u"Gamma", feature::GAMMA, kCommandRegisters, kFeatureHiInquiry, 25, &PROPSETID_VIDCAP_VIDEOPROCAMP,
     KSPROPERTY_VIDEOPROCAMP_GAMMA},
    {u"Gain", feature::GAIN, kCommandRegisters, kFeatureHiInquiry, 23, &PROPSETID_VIDCAP_VIDEOPROCAMP,
     KSPROPERTY_VIDEOPROCAMP_GAIN},
    {u"Iris", feature::IRIS, kCommandRegisters, kFeatureHiInquiry, 22, &PROPSETID_VIDCAP_CAMERACONTROL,
     KSPROPERTY_CAMERACONTROL_IRIS},
    {u"Focus", feature::FOCUS, kCommandRegisters, kFeatureHiInquiry, 21, &PROPSETID_VIDCAP_CAMERACONTROL,
     KSPROPERTY_CAMERACONTROL_FOCUS},
    {u"TriggerDelay", feature::TRIGGER_DELAY, kCommandRegisters, kFeatureHiInquiry, 18, nullptr, 0},
    {u"Zoom", feature::ZOOM, kCommandRegisters, kFeatureLoInquiry, 31, &PROPSETID_VIDCAP_CAMERACONTROL,
     KSPROPERTY_CAMERACONTROL_ZOOM},
    {u"Shutter", feature::SHUTTER, kCommandRegisters, kFeatureHiInquiry, 24, &PROPSETID_VIDCAP_CAMERACONTROL,
     KSPROPERTY_CAMERACONTROL_EXPOSURE},
    {u"ExposureAutoMax", kExposureAutoMaxOffset, kMaker, kVendorCaps, kVendorCapsExposureAutoMax, nullptr, 0},
};

// The IIDC features with Shutter after Gamma, then the maker's exposure auto maximum.
const FeatureSlot kFeatureSaveOrder[kFeatureSlotCount] = {
    kSlotBrightness, kSlotAutoExposure,    kSlotSharpness, kSlotWhiteBalance, kSlotHue,   kSlotSaturation,
    kSlotGamma,      kSlotShutter,         kSlotGain,      kSlotIris,         kSlotFocus, kSlotTriggerDelay,
    kSlotZoom,       kSlotExposureAutoMax,
};

// Only kMaker slots, here just ExposureAutoMax, count from the maker's fixed base. Every other
// slot takes the device's CommandRegisterBase, so that field must already hold the camera's value.
ULONG FeatureRegisterBase(const DeviceExtension* device, const FeatureSlotInfo& slot) {
    return slot.Block == kMaker ? regs::maker::BASE : device->CommandRegisterBase;
}
