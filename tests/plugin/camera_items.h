// The plug-in loaded into the host stand-in, with the items it built for one started camera whose
// capture filter is the real one over the driver; and helpers to reach an item's values by
// element name and interface kind, as a host does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver_src/controls/feature_slots.h"
#include "platform/com/guid_text.h"
#include "platform/kernel/clock.h"
#include "platform/mirolib/plugin_host.h"
#include "platform/registry/registry_store.h"
#include "platform/streamclass/capture_filter.h"
#include "tests/kit/camera_rig.h"

namespace plugin_test {

using namespace Mirolib;

// A system string that frees itself.
struct Text {
    BSTR text = nullptr;
    explicit Text(std::u16string_view value = {})
        : text(SysAllocStringLen(value.data(), UINT(value.size()))) {}
    ~Text() { SysFreeString(text); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    BSTR* Out() {
        SysFreeString(text);
        text = nullptr;
        return &text;
    }
    std::u16string Value() const { return text ? std::u16string(BstrView(text)) : std::u16string(); }
};

// One interface of an element, by its kind's identifier; null when the element lacks it.
template <class Face>
ComPtr<Face> InterfaceOf(IVCDPropertyItem* item, std::u16string_view element, REFIID kind) {
    ComPtr<IVCDPropertyElements> elements;
    if (item == nullptr || FAILED(item->Elements(elements.Out()))) {
        return {};
    }
    Text name(element);
    ComPtr<IVCDPropertyElement> found;
    if (elements->FindElement(name.text, found.Out()) != S_OK || !found) {
        return {};
    }
    Text id(GuidToText(kind));
    ComPtr<IVCDPropertyInterface> object;
    if (found->FindInterface(id.text, object.Out()) != S_OK || !object) {
        return {};
    }
    return object.As<Face>(kind);
}

// "Value[Range,AbsoluteValue] Auto[Switch]": an item's elements and their interface kinds.
std::string Layout(IVCDPropertyItem* item);

class CameraItems : public ::testing::Test {
protected:
    // Starts the camera (a built-in profile or a profile file), opens its capture filter and has
    // the plug-in build the items for it.
    void Open(const std::string& profile);
    // Opens the plug-in over any filter (a scripted one, for what no simulated camera does).
    void OpenOver(IKsPropertySet* filter);
    void TearDown() override;

    // The item with the identifier, or null.
    ComPtr<IVCDPropertyItem> Item(REFGUID id);
    ComPtr<IVCDPropertyItem> Exposure() { return Item(zeldcam::ids::VCDID_Exposure); }
    ComPtr<IVCDPropertyItem> Gain() { return Item(zeldcam::ids::VCDID_Gain); }

    // A feature's control word and absolute value as the camera holds them.
    ULONG ControlWord(FeatureSlot slot);
    float AbsoluteValue(FeatureSlot slot);
    size_t Writes() { return kit::RequestsOf(rig->Bus(), REQUEST_ASYNC_WRITE).size(); }

    std::unique_ptr<kit::CameraRig> rig;
    ComPtr<streamclass::CaptureFilter> filter;
    std::unique_ptr<PluginHost> host;
    OpenedDevice device;
};

// The switch of a control word that says the camera regulates the feature itself.
inline constexpr ULONG kAutomaticBit = 1u << 24;

} // namespace plugin_test
