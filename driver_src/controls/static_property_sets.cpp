/*
 * Builds at compile time the table of property sets the filter offers. Each set is an array of
 * KSPROPERTY_ITEM saying whether get and set are supported and giving the minimum property and
 * data sizes. The standard VideoProcAmp and CameraControl items also carry a static range and
 * default through StaticValues. Most items start with neither get nor set, so this table is a
 * starting point that discovery completes. The size constants are written as numbers rather than
 * sizeof, so each must keep matching the record its comment names.
 */
#include "driver_src/controls/static_property_sets.h"

#include <iterator>

#include "include/zeldcam/identifiers.h"
#include "include/zeldcam/property_ids.h"

namespace {

using namespace zeldcam::ids;

// Record sizes the items require of the property descriptor and of the data.
constexpr ULONG kStandardControlBytes = 40; // KSPROPERTY_VIDEOPROCAMP_S, KSPROPERTY_CAMERACONTROL_S
// Smaller buffers are refused by size before the set's handler sees the request.
constexpr ULONG kVideoControlBytes = 32;    // KSPROPERTY_VIDEOCONTROL_CAPS_S and _MODE_S
constexpr ULONG kFrameRatesBytes = 40;      // KSPROPERTY_VIDEOCONTROL_FRAME_RATES_S
constexpr ULONG kDroppedFramesBytes = 48;   // KSPROPERTY_DROPPEDFRAMES_CURRENT_S
constexpr ULONG kControlRecordBytes = 48;   // ControlRecord
constexpr ULONG kAbsoluteRecordBytes = 56;  // AbsExposureRecord
// Record sizes for the private sets. An item built with one of these takes the same value as both
// MinProperty and MinData.
constexpr ULONG kWriteBlockBytes = 192;
constexpr ULONG kAutoFunctionBytes = 88;
constexpr ULONG kInfoBytes = 288;
constexpr ULONG kDriverVersionBytes = 296;
constexpr ULONG kDriverDescriptorBytes = 144;
constexpr ULONG kCameraDescriptorBytes = 424;
// One 32-bit register value, used by the items that carry a single word.
constexpr ULONG kQuadletBytes = 4;

// kGet and kSet each turn on one flag in Item, kGetSet turns on both, and kNone turns on neither.
enum Support { kNone, kGet, kSet, kGetSet };

// The item is zero-initialised, so every field not set here stays zero or null. Values is null
// unless a range is passed.
constexpr KSPROPERTY_ITEM Item(ULONG id, Support support, ULONG minProperty, ULONG minData,
                               const KSPROPERTY_VALUES* values = nullptr) {
    KSPROPERTY_ITEM item{};
    item.PropertyId = id;
    item.GetSupported = support == kGet || support == kGetSet;
    item.MinProperty = minProperty;
    item.MinData = minData;
    item.SetSupported = support == kSet || support == kGetSet;
    item.Values = values;
    return item;
}

// The static range and default of a standard item: a VT_I4 stepped range of delta 1 and one value
// flagged as the default. One instance per (minimum, maximum, default).
template <LONG Minimum, LONG Maximum, LONG Default> struct StaticValues {
    // A stepping delta of 1 with bounds Minimum..Maximum; the middle 0 fills the reserved field.
    static constexpr KSPROPERTY_STEPPING_LONG kRange{1, 0, {Minimum, Maximum}};
    static constexpr LONG kDefault = Default;
    // The two members in order: the stepped range, then the single default value marked with
    // KSPROPERTY_MEMBER_FLAG_DEFAULT.
    static constexpr KSPROPERTY_MEMBERSLIST kMembers[] = {
        {{KSPROPERTY_MEMBER_STEPPEDRANGES, sizeof(KSPROPERTY_STEPPING_LONG), 1, 0}, &kRange},
        {{KSPROPERTY_MEMBER_VALUES, sizeof(LONG), 1, KSPROPERTY_MEMBER_FLAG_DEFAULT}, &kDefault},
    };
    // Declares the values as VT_I4 in the general type set, with both members listed.
    static constexpr KSPROPERTY_VALUES kValues{{KSPROPTYPESETID_General, VT_I4, 0}, 2, kMembers};
};

// A standard item: unsupported until discovery finds its feature on the camera.
template <LONG Minimum, LONG Maximum, LONG Default> constexpr KSPROPERTY_ITEM StandardItem(ULONG id) {
    // Each template argument triple gets its own StaticValues instance, so items with the same
    // range and default share one.
    return Item(id, kNone, kStandardControlBytes, kStandardControlBytes,
                &StaticValues<Minimum, Maximum, Default>::kValues);
}

// Order does not matter to the handlers, which look items up by id. The template arguments are
// minimum, maximum and default, in that order.
constexpr KSPROPERTY_ITEM kVideoProcAmpItems[] = {
    StandardItem<0, 15, 255>(KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS),
    StandardItem<0, 255, 64>(KSPROPERTY_VIDEOPROCAMP_SHARPNESS),
    StandardItem<96, 160, 128>(KSPROPERTY_VIDEOPROCAMP_HUE),
    StandardItem<0, 199, 25>(KSPROPERTY_VIDEOPROCAMP_SATURATION),
    StandardItem<0, 255, 0>(KSPROPERTY_VIDEOPROCAMP_GAIN),
    StandardItem<32, 224, 160>(KSPROPERTY_VIDEOPROCAMP_GAMMA),
    StandardItem<0, 5, 0>(KSPROPERTY_VIDEOPROCAMP_WHITEBALANCE),
    StandardItem<0, 6, 1>(KSPROPERTY_VIDEOPROCAMP_BACKLIGHT_COMPENSATION),
};

// Exposure's range is in the driver's key units, as converted by GetExposureKey and
// SetExposureKey.
constexpr KSPROPERTY_ITEM kCameraControlItems[] = {
    StandardItem<0, 3456, 1600>(KSPROPERTY_CAMERACONTROL_FOCUS),
    StandardItem<64, 1855, 640>(KSPROPERTY_CAMERACONTROL_ZOOM),
    StandardItem<0, 511, 511>(KSPROPERTY_CAMERACONTROL_EXPOSURE),
    StandardItem<0, 10, 0>(KSPROPERTY_CAMERACONTROL_IRIS),
};

// Uses the same size for the property and the data. Unless given otherwise, that is the
// ControlRecord size and the item starts unsupported.
constexpr KSPROPERTY_ITEM ControlItem(ULONG id, Support support = kNone, ULONG bytes = kControlRecordBytes) {
    return Item(id, support, bytes, bytes);
}

// Items marked kNone here are enabled by discovery when the camera has what they need.
constexpr KSPROPERTY_ITEM kControlItems[] = {
    ControlItem(kControlRegisterOffset, kGetSet),
    ControlItem(kControlRegisterValue, kGetSet),
    ControlItem(kControlWhiteBalanceUB),
    ControlItem(kControlWhiteBalanceVR),
    ControlItem(kControlAutoExposureReference),
    ControlItem(kControlOnePushWhiteBalance),
    ControlItem(kControlExposureKey),
    ControlItem(kControlShutterRegister, kGetSet),
    ControlItem(kControlReserved113),
    ControlItem(kControlReserved116),
    ControlItem(kControlAbsoluteBase, kGetSet),
    ControlItem(kControlAbsoluteValue, kGetSet),
    ControlItem(kControlShutterSeconds, kNone, kAbsoluteRecordBytes),
    ControlItem(kControlTrigger),
    ControlItem(kControlSoftwareTrigger),
    ControlItem(kControlImageLeft),
    ControlItem(kControlImageTop),
    ControlItem(kControlWriteBlock, kSet, kWriteBlockBytes),
    ControlItem(kControlRegister122, kNone, kStandardControlBytes),
    ControlItem(kControlRegister123, kNone, kAbsoluteRecordBytes),
    ControlItem(kControlOnePushFocus),
    ControlItem(kControlAutoFunctions, kNone, kAutoFunctionBytes),
    ControlItem(kControlTriggerDelay, kNone, kAbsoluteRecordBytes),
    ControlItem(kControlCentreImage),
    ControlItem(kControlBinning),
    ControlItem(kControlWhiteBalanceThird),
    ControlItem(kControlExposureAutoMaxSeconds, kNone, kAbsoluteRecordBytes),
    ControlItem(kControlExposureAutoMaxAutomatic),
    ControlItem(kControlGainHundredthsDb),
};
// Fails the build when an entry is added or removed without updating this count.
static_assert(std::size(kControlItems) == 29);

// Frame rates sets MinData to 0 because GetFrameRates checks sizes itself, including the size
// query with an empty buffer.
constexpr KSPROPERTY_ITEM kVideoControlItems[] = {
    Item(KSPROPERTY_VIDEOCONTROL_CAPS, kGet, kVideoControlBytes, kVideoControlBytes),
    Item(KSPROPERTY_VIDEOCONTROL_MODE, kGetSet, kVideoControlBytes, kVideoControlBytes),
    Item(KSPROPERTY_VIDEOCONTROL_FRAME_RATES, kGet, kFrameRatesBytes, 0), // the data size varies
};

// Each item requires its full answer record in both the property and the data buffer.
constexpr KSPROPERTY_ITEM kInfoItems[] = {
    Item(kInfoVendor, kGet, kInfoBytes, kInfoBytes),
    Item(kInfoModel, kGet, kInfoBytes, kInfoBytes),
    Item(kInfoVendorName, kGet, kInfoBytes, kInfoBytes),
    Item(kInfoDriverVersion, kGet, kDriverVersionBytes, kDriverVersionBytes),
};

// The 48-byte minimum here is checked before GetDroppedFramesProperty runs its own 8-byte test.
constexpr KSPROPERTY_ITEM kDroppedFramesItems[] = {
    Item(KSPROPERTY_DROPPEDFRAMES_CURRENT, kGet, kDroppedFramesBytes, kDroppedFramesBytes),
};

// Get-only items, each sized to its own descriptor record.
constexpr KSPROPERTY_ITEM kDescriptorItems[] = {
    Item(kDescriptorCamera, kGet, kCameraDescriptorBytes, kCameraDescriptorBytes),
    Item(kDescriptorDriver, kGet, kDriverDescriptorBytes, kDriverDescriptorBytes),
};

// The register list items check their sizes themselves: they carry an address and any number of
// quadlets.
constexpr KSPROPERTY_ITEM kDebugItems[] = {
    Item(kDebugPresence, kSet, kQuadletBytes, kQuadletBytes),
    Item(kDebugOverlay, kGetSet, kQuadletBytes, kQuadletBytes),
    Item(kDebugCommandBase, kGet, kQuadletBytes, kQuadletBytes),
    Item(kDebugRegisterList, kGetSet, 0, 0),
    Item(kDebugRegisterBlock, kGetSet, 0, 0),
};

// No minimum sizes, so the handler must do every size check itself.
constexpr KSPROPERTY_ITEM kFrameRateItems[] = {
    Item(kFrameRateIntervals, kGet, 0, 0),
};

// Image processing items allow both get and set, and both buffers must hold a whole ControlRecord.
constexpr KSPROPERTY_ITEM ImageProcItem(ULONG id) {
    return Item(id, kGetSet, kControlRecordBytes, kControlRecordBytes);
}

// The colour matrix entries run from First through First + 7 and then Last, nine ids in a row.
constexpr KSPROPERTY_ITEM kImageProcItems[] = {
    ImageProcItem(kImageProcColorMatrixEnable),
    ImageProcItem(kImageProcColorMatrixFirst),
    ImageProcItem(kImageProcColorMatrixFirst + 1),
    ImageProcItem(kImageProcColorMatrixFirst + 2),
    ImageProcItem(kImageProcColorMatrixFirst + 3),
    ImageProcItem(kImageProcColorMatrixFirst + 4),
    ImageProcItem(kImageProcColorMatrixFirst + 5),
    ImageProcItem(kImageProcColorMatrixFirst + 6),
    ImageProcItem(kImageProcColorMatrixFirst + 7),
    ImageProcItem(kImageProcColorMatrixLast),
    ImageProcItem(kImageProcStoredValue),
    ImageProcItem(kImageProcReserved11),
    ImageProcItem(kImageProcReserved12),
    ImageProcItem(kImageProcDefectEnable),
    ImageProcItem(kImageProcDefectShow),
    Item(kImageProcDefectListData, kGetSet, 0, 0), // a count and that many coordinates
    Item(kImageProcDefectSave, kSet, kQuadletBytes, kQuadletBytes),
    Item(kImageProcDefectLoad, kSet, kQuadletBytes, kQuadletBytes),
};
// Makes sure the nine colour matrix entries above cover First..Last with no gap or overlap.
static_assert(kImageProcColorMatrixLast - kImageProcColorMatrixFirst == 8);

// The item count comes from the array length. The trailing 0 and null mean no fast I/O table.
template <size_t Count> constexpr KSPROPERTY_SET Set(const GUID& set, const KSPROPERTY_ITEM (&items)[Count]) {
    return {&set, ULONG(Count), items, 0, nullptr};
}

} // namespace

// Each set points at an item array with static storage, so the pointers stay valid for as long as
// the driver is loaded.
const KSPROPERTY_SET kStaticPropertySets[kStaticPropertySetCount] = {
    Set(PROPSETID_VIDCAP_VIDEOPROCAMP, kVideoProcAmpItems),
    Set(PROPSETID_VIDCAP_CAMERACONTROL, kCameraControlItems),
    Set(PROPSETID_ORVEX_CONTROL, kControlItems),
    Set(PROPSETID_VIDCAP_VIDEOCONTROL, kVideoControlItems),
    Set(PROPSETID_ORVEX_INFO, kInfoItems),
    Set(PROPSETID_VIDCAP_DROPPEDFRAMES, kDroppedFramesItems),
    Set(PROPSETID_ORVEX_DESCRIPTOR, kDescriptorItems),
    Set(PROPSETID_ORVEX_DEBUG, kDebugItems),
    Set(PROPSETID_ORVEX_FRAMERATE, kFrameRateItems),
    Set(PROPSETID_ORVEX_IMAGEPROC, kImageProcItems),
};
