/*
 * Describes the two items the library registers, Exposure and Gain, as constant tables that the
 * tarnbase layer reads. Each item names its data factory and an element list, and each element
 * lists its interfaces, each tied to a data identifier and an interface kind. Value elements pair
 * a range interface with an absolute-value interface (seconds for exposure, decibels for gain).
 * The Auto elements offer a single switch. Everything is constexpr or constant-initialised, so the
 * tables exist before any code of the library runs.
 */
#include "plugin/item_descriptors.h"

#include "plugin/exposure_item.h"
#include "plugin/gain_item.h"

namespace VCDAdapter {
namespace {

using namespace zeldcam::ids;
using tarnbase::ElementDescriptor;
using tarnbase::InterfaceDescriptor;
using tarnbase::ItemDescriptor;

// Only the identifier and the kind are set; the middle field stays null.
constexpr InterfaceDescriptor Itf(VCDAdapterHelper::DataId id, int32_t kind) {
    return {id, nullptr, kind};
}

constexpr InterfaceDescriptor kExposureValueItfs[] = {Itf(kExposureValue, tarnbase::kRangeKind),
                                                      Itf(kExposureSeconds, tarnbase::kAbsoluteValueKind)};
constexpr InterfaceDescriptor kExposureAutoItfs[] = {Itf(kExposureAuto, tarnbase::kSwitchKind)};
constexpr InterfaceDescriptor kAutoReferenceItfs[] = {Itf(kAutoReference, tarnbase::kRangeKind)};
constexpr InterfaceDescriptor kAutoMaxValueItfs[] = {Itf(kAutoMaxValue, tarnbase::kRangeKind),
                                                     Itf(kAutoMaxSeconds, tarnbase::kAbsoluteValueKind)};
constexpr InterfaceDescriptor kAutoMaxAutoItfs[] = {Itf(kAutoMaxAuto, tarnbase::kSwitchKind)};

// N is deduced from the array, so an element's interface count always matches its list; the last
// two fields are left empty.
template <size_t N>
constexpr ElementDescriptor Element(const GUID& id, const char16_t* name,
                                    const InterfaceDescriptor (&itfs)[N]) {
    return {id, name, itfs, N, {}, 0};
}

// "Auto" appears twice: a lookup by that name finds the automatic exposure switch.
constexpr ElementDescriptor kExposureElements[] = {
    Element(VCDID_ValueElement, u"Value", kExposureValueItfs),
    Element(VCDID_AutoElement, u"Auto", kExposureAutoItfs),
    Element(VCDID_AutoReferenceElement, u"Auto Reference", kAutoReferenceItfs),
    Element(VCDID_AutoMaxValueElement, u"Auto Max Value", kAutoMaxValueItfs),
    Element(VCDID_AutoMaxAutoElement, u"Auto", kAutoMaxAutoItfs),
};

constexpr InterfaceDescriptor kGainValueItfs[] = {Itf(kGainValue, tarnbase::kRangeKind),
                                                  Itf(kGainDecibels, tarnbase::kAbsoluteValueKind)};
constexpr InterfaceDescriptor kGainAutoItfs[] = {Itf(kGainAuto, tarnbase::kSwitchKind)};

constexpr ElementDescriptor kGainElements[] = {
    Element(VCDID_ValueElement, u"Value", kGainValueItfs),
    Element(VCDID_AutoElement, u"Auto", kGainAutoItfs),
};

} // namespace

// elementCount comes from std::size, so adding an entry to the element array updates the count
// with it.
const ItemDescriptor kExposureItem{
    .registrationName = u"Exposure",
    .rankOffset = 3,
    .itemId = VCDID_Exposure,
    .itemName = u"Exposure",
    .createItemData = CreateExposureItemData,
    .elements = kExposureElements,
    .elementCount = std::size(kExposureElements),
    .inlineElement = {},
};

const ItemDescriptor kGainItem{
    .registrationName = nullptr,
    .rankOffset = 2,
    .itemId = VCDID_Gain,
    .itemName = u"Gain",
    .createItemData = CreateGainItemData,
    .elements = kGainElements,
    .elementCount = std::size(kGainElements),
    .inlineElement = {},
};

} // namespace VCDAdapter
