/*
 * Test-fixture helpers for the plug-in's camera items. Open starts a simulated camera rig over an
 * in-memory registry with the clock sped up, wraps the driver's real capture filter, and passes it
 * to OpenOver, which loads the plug-in into a PluginHost and opens the device to get its items.
 * Item looks an item up by identifier, and Layout turns an item's elements and interface kinds
 * into one line of text. ControlWord and AbsoluteValue read the camera's registers directly, so
 * tests see what actually reached the camera. TearDown releases everything in reverse order and
 * checks that the plug-in unloads without being forced.
 */
#include "tests/plugin/camera_items.h"

#include <dlfcn.h>

#include <bit>

#include "driver_src/device/device_extension.h"

namespace plugin_test {
namespace {

// Searches the six known interface identifiers in order. An identifier missing from the table
// gives "?", so an unexpected kind shows up in Layout's text instead of failing the lookup.
const char* KindName(REFGUID id) {
    static const struct {
        const GUID* id;
        const char* name;
    } kKinds[] = {
        {&IID_IVCDRangeProperty, "Range"},           {&IID_IVCDSwitchProperty, "Switch"},
        {&IID_IVCDButtonProperty, "Button"},         {&IID_IVCDAbsoluteValueProperty, "AbsoluteValue"},
        {&IID_IVCDMapStringsProperty, "MapStrings"}, {&IID_IVCDHexPropertyInterface, "Hex"}};
    for (const auto& kind : kKinds) {
        if (*kind.id == id) {
            return kind.name;
        }
    }
    return "?";
}

} // namespace

std::string Layout(IVCDPropertyItem* item) {
    ComPtr<IVCDPropertyElements> elements;
    EXPECT_EQ(item->Elements(elements.Out()), S_OK);
    LONG count = 0;
    elements->Count(&count);
    std::string layout;
    // Both the element and interface collections are indexed from 1 up to and including the count.
    for (LONG e = 1; e <= count; ++e) {
        ComPtr<IVCDPropertyElement> element;
        elements->Item(e, element.Out());
        Text name;
        element->Name(name.Out());
        const std::u16string wide = name.Value();
        // The UTF-16 name is narrowed one code unit at a time, so only ASCII names survive intact.
        // Elements are joined by a single space, e.g. "Value[Range] Auto[Switch]".
        layout += (layout.empty() ? "" : " ") + std::string(wide.begin(), wide.end()) + "[";
        LONG interfaces = 0;
        element->Count(&interfaces);
        for (LONG i = 1; i <= interfaces; ++i) {
            ComPtr<IVCDPropertyInterface> object;
            element->Item(i, object.Out());
            GUID kind{};
            object->Id(&kind);
            layout += std::string(i > 1 ? "," : "") + KindName(kind);
        }
        layout += "]";
    }
    return layout;
}

void CameraItems::Open(const std::string& profile) {
    kclock::SetSpeed(200);
    registry::OpenInMemoryStore();
    rig = std::make_unique<kit::CameraRig>(profile);
    ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
    // Freezing only after Start lets the rig finish starting at the faster speed; TearDown puts
    // the speed back to 1.
    kclock::Freeze(); // automatic modes stand still from here
    filter = ComPtr<streamclass::CaptureFilter>::Attach(
        streamclass::CaptureFilter::Create(rig->Host(), rig->Device()));
    OpenOver(filter.Get());
    // Startup and item building write to the bus, so clearing the log makes Writes count only the
    // requests the test itself causes.
    rig->Bus().ClearLog();
}

void CameraItems::OpenOver(IKsPropertySet* over) {
    host = std::make_unique<PluginHost>();
    ASSERT_EQ(host->Load(M4R_CAM_PATH), S_OK) << host->LastError();
    device = host->OpenDevice(over);
}

void CameraItems::TearDown() {
    // The items are plug-in objects, so they are released before unloading; while they are held,
    // Unload(false) would refuse.
    device = {};
    if (host) {
        // Every object of the plug-in is gone once the host let go of the items: it agrees to
        // unload without being forced.
        EXPECT_TRUE(host->Unload(false)) << "an object of the plug-in outlived its items";
        host.reset();
        // With RTLD_NOLOAD, dlopen returns null only when the library is no longer mapped in the
        // process.
        EXPECT_EQ(dlopen(M4R_CAM_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stayed loaded";
    }
    filter.Reset();
    rig.reset();
    registry::CloseStore();
    kclock::SetSpeed(1);
}

ComPtr<IVCDPropertyItem> CameraItems::Item(REFGUID id) {
    ComPtr<IVCDPropertyItem> item;
    // When no items were built, e.g. because the host offered no item registry, this returns a
    // null pointer rather than dereferencing one.
    if (device.items) {
        device.items->FindItem(id, item.Out());
    }
    return item;
}

ULONG CameraItems::ControlWord(FeatureSlot slot) {
    const auto* extension = rig->Extension();
    const FeatureSlotInfo& info = kFeatureSlots[slot];
    // The register address is the slot's feature register base plus 0x800 plus the slot's own
    // offset.
    return rig->Camera().PeekRegister(FeatureRegisterBase(extension, info) + 0x800 + info.Offset);
}

float CameraItems::AbsoluteValue(FeatureSlot slot) {
    const ULONG block = rig->Extension()->Features[slot].AbsoluteAddress;
    EXPECT_NE(block, 0u) << "the feature has no absolute value";
    // The absolute value is stored as a 32-bit word at byte 8 of the feature's absolute block; its
    // bits are reinterpreted as a float, not converted.
    return std::bit_cast<float>(rig->Camera().PeekRegister(block + 8));
}

} // namespace plugin_test
