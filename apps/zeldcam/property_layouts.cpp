/*
 * Maps property-set names to GUIDs and back, and gives for each (set, id) the record a raw
 * property request carries: the data buffer size, the input size, and named fields with byte
 * offsets and types. LayoutOf picks by set, and for sets whose records differ by id it hands off
 * to a helper that switches on the id. Ids no case names fall to a default record. kSets is the
 * one table both name lookups walk, so a set added there becomes known by name in both directions.
 */
#include "apps/zeldcam/property_layouts.h"

#include <algorithm>
#include <cctype>

#include "include/zeldcam/identifiers.h"
#include "include/zeldcam/property_ids.h"
#include "platform/com/guid_text.h"
#include "platform/streamclass/ks.h"
#include "platform/win32/utf16_text.h"

namespace zeldcam::app {
namespace {

using namespace zeldcam::ids;
using enum FieldType;

// Holds a pointer to the set's GUID, so the table refers to the id objects themselves rather than
// to copies of them.
struct NamedSet {
    const char* name;
    const GUID* set;
};
// Names here must be upper case, because PropertySetByName compares them against an upper-cased
// copy of the input; a lower-case entry would never match.
const NamedSet kSets[] = {
    {"VIDEOPROCAMP", &PROPSETID_VIDCAP_VIDEOPROCAMP},  {"CAMERACONTROL", &PROPSETID_VIDCAP_CAMERACONTROL},
    {"VIDEOCONTROL", &PROPSETID_VIDCAP_VIDEOCONTROL},  {"DROPPEDFRAMES", &PROPSETID_VIDCAP_DROPPEDFRAMES},
    {"ORVEX_CONTROL", &PROPSETID_ORVEX_CONTROL},       {"ORVEX_INFO", &PROPSETID_ORVEX_INFO},
    {"ORVEX_DESCRIPTOR", &PROPSETID_ORVEX_DESCRIPTOR}, {"ORVEX_DEBUG", &PROPSETID_ORVEX_DEBUG},
    {"ORVEX_FRAMERATE", &PROPSETID_ORVEX_FRAMERATE},   {"ORVEX_IMAGEPROC", &PROPSETID_ORVEX_IMAGEPROC},
};

// The fields start at byte 24. Six 4-byte fields end at byte 48, the size the default layouts
// give.
const std::vector<RecordField> kControlFields = {
    {"Value", 24, I32},   {"Flags", 28, Register32}, {"Capabilities", 32, Register32},
    {"Minimum", 36, I32}, {"Maximum", 40, I32},      {"Default", 44, I32}};
// Uses the same offsets as kControlFields, but the float values come first and Flags and
// Capabilities last. Records using this list are 56 bytes, so their last 8 bytes carry no named
// field.
const std::vector<RecordField> kAbsoluteFields = {
    {"Value", 24, F32},   {"Minimum", 28, F32},      {"Maximum", 32, F32},
    {"Default", 36, F32}, {"Flags", 40, Register32}, {"Capabilities", 44, Register32}};

// Any id without its own case gets the 48-byte integer record.
RecordLayout ControlLayout(uint32_t id) {
    switch (id) {
    case kControlShutterSeconds:
    case kControlTriggerDelay:
    case kControlExposureAutoMaxSeconds:
        return {56, 56, kAbsoluteFields};
    // Only the length and address are named; the other bytes of the 192-byte record are not split
    // into fields.
    case kControlWriteBlock:
        return {192, 192, {{"Length", 24, U32}, {"Address", 28, Register32}}};
    // This record and the next name the same four fields ending at byte 40; they differ only in
    // size, 40 against 56.
    case kControlRegister122:
        return {40,
                40,
                {{"Value", 24, I32},
                 {"Flags", 28, Register32},
                 {"Capabilities", 32, Register32},
                 {"Minimum", 36, I32}}};
    case kControlRegister123:
        return {56,
                56,
                {{"Value", 24, I32},
                 {"Flags", 28, Register32},
                 {"Capabilities", 32, Register32},
                 {"Minimum", 36, I32}}};
    // Fourteen 4-byte fields run from byte 24 to byte 80 inside an 88-byte record.
    case kControlAutoFunctions:
        return {88,
                88,
                {{"Enable", 24, I32},
                 {"FirstValue", 28, I32},
                 {"FirstMinimum", 32, I32},
                 {"FirstMaximum", 36, I32},
                 {"FirstDefault", 40, I32},
                 {"SecondValue", 44, I32},
                 {"SecondMinimum", 48, I32},
                 {"SecondMaximum", 52, I32},
                 {"SecondDefault", 56, I32},
                 {"FirstSwitch", 60, I32},
                 {"FirstSwitchAtDiscovery", 64, I32},
                 {"SecondSwitch", 68, I32},
                 {"Level", 72, I32},
                 {"UnavailableMask", 76, Register32}}};
    default:
        return {48, 48, kControlFields};
    }
}

// Each info record carries a 256-byte text. The vendor text ends at 28 + 256 = 284 within 288; the
// driver version text ends at 36 + 256 = 292 within 296.
RecordLayout InfoLayout(uint32_t id) {
    switch (id) {
    case kInfoVendor:
        return {288, 288, {{"NodeVendorId", 24, Register32}, {"VendorName", 28, Text, 256}}};
    case kInfoModel:
        return {288, 288, {{"SerialNumber", 24, U64}, {"ModelName", 32, Text, 256}}};
    case kInfoDriverVersion:
        return {296, 296, {{"ExtendedFeatures", 24, Register32}, {"Version", 36, Text, 256}}};
    default:
        return {288, 288, {{"Marker", 24, U32}, {"VendorName", 28, Text, 256}}};
    }
}

// The offsets here start at 0, not 24. The last text ends exactly at the record size: 296 + 128 =
// 424, and 16 + 128 = 144 for the driver record.
RecordLayout DescriptorLayout(uint32_t id) {
    if (id == kDescriptorDriver)
        return {144, 144, {{"Version", 8, U64}, {"BuildKind", 16, Text16, 128}}};
    return {424,
            424,
            {{"NodeVendorId", 0, Register32},
             {"VendorName", 4, Text16, 128},
             {"ModelName", 132, Text16, 128},
             {"SerialNumber", 264, U64},
             {"Family", 276, U32},
             {"Sensor", 280, U32},
             {"FirmwareVersion", 288, U64},
             {"Description", 296, Text16, 128}}};
}

RecordLayout VideoControlLayout(uint32_t id) {
    // The data is an 8-byte head (Size, Count) plus room for 16 intervals of 8 bytes, 136 bytes in
    // all, though only the first two intervals are named. The 40-byte input names stream, range,
    // width and height at bytes 24 to 39.
    if (id == KSPROPERTY_VIDEOCONTROL_FRAME_RATES)
        return {8 + 8 * 16,
                40,
                {{"StreamIndex", 24, U32},
                 {"RangeIndex", 28, U32},
                 {"Width", 32, I32},
                 {"Height", 36, I32},
                 {"Size", 0, U32},
                 {"Count", 4, U32},
                 {"Interval0", 8, I64},
                 {"Interval1", 16, I64}}};
    return {32, 32, {{"StreamIndex", 24, U32}, {"Mode", 28, I32}}};
}

RecordLayout DebugLayout(uint32_t id) {
    // The register list and block ids take a 28-byte input and a 32-byte data buffer. Any other
    // debug id carries one 4-byte word with a 24-byte input.
    if (id == kDebugRegisterList || id == kDebugRegisterBlock)
        return {32, 28, {{"Address", 24, Register32}, {"Value0", 28, Register32}}};
    return {4, 24, {{"Word", 0, Register32}}};
}

} // namespace

// The lookup ignores case, so "videoprocamp" finds VIDEOPROCAMP. Any other name goes unchanged, as
// UTF-16, to GuidFromText, and its answer is returned.
std::optional<GUID> PropertySetByName(const std::string& name) {
    std::string upper = name;
    // The cast to unsigned char keeps bytes above 0x7F in the range std::toupper accepts.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    for (const NamedSet& set : kSets)
        if (upper == set.name)
            return *set.set;
    return GuidFromText(Utf8ToUtf16(name));
}

// The first kSets entry with an equal GUID names the set; any other set is shown as its
// registry-form text. That text PropertySetByName parses back to the GUID.
std::string PropertySetName(const GUID& set) {
    for (const NamedSet& named : kSets)
        if (*named.set == set)
            return named.name;
    return Utf16ToUtf8(GuidToText(set));
}

RecordLayout LayoutOf(const GUID& set, uint32_t id) {
    // These two sets share one 40-byte record whose Flags and Capabilities are plain U32, not
    // Register32 as in the ORVEX control records.
    if (set == PROPSETID_VIDCAP_VIDEOPROCAMP || set == PROPSETID_VIDCAP_CAMERACONTROL)
        return {40, 40, {{"Value", 24, I32}, {"Flags", 28, U32}, {"Capabilities", 32, U32}}};
    if (set == PROPSETID_VIDCAP_VIDEOCONTROL)
        return VideoControlLayout(id);
    if (set == PROPSETID_VIDCAP_DROPPEDFRAMES)
        return {48, 48, {{"PictureNumber", 24, I64}, {"DropCount", 32, I64}, {"AverageFrameSize", 40, U32}}};
    if (set == PROPSETID_ORVEX_CONTROL)
        return ControlLayout(id);
    if (set == PROPSETID_ORVEX_INFO)
        return InfoLayout(id);
    if (set == PROPSETID_ORVEX_DESCRIPTOR)
        return DescriptorLayout(id);
    if (set == PROPSETID_ORVEX_DEBUG)
        return DebugLayout(id);
    if (set == PROPSETID_ORVEX_FRAMERATE)
        return {4 + 8 * 16,
                40,
                {{"RangeIndex", 24, U32},
                 {"Width", 28, U32},
                 {"Height", 32, U32},
                 {"Binning", 36, U32},
                 {"Count", 0, U32}}};
    // A set not matched above, such as one given as GUID text, gets the same 48-byte record as an
    // unknown control id.
    return {48, 48, kControlFields};
}

} // namespace zeldcam::app
