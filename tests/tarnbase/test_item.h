// A test item with one element per interface kind over fake item data, built inside a host
// module tree so that every object gets its type information.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/tarnbase/IVCDProperty_inl.h"
#include "platform/mirolib/host_module.h"
#include "platform/mirolib/host_objects.h"

namespace tarnbase::testing {

using VCDAdapterHelper::AbsRangeInfo;
using VCDAdapterHelper::DataId;
using VCDAdapterHelper::RangeInfo;

// Test-only identifiers of the test item and its extra elements.
inline constexpr GUID kTestItemId{0x1E5A0001, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 1}};
inline constexpr GUID kPushElementId{0x1E5A0002, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 2}};
inline constexpr GUID kModeElementId{0x1E5A0003, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 3}};
inline constexpr GUID kBitsElementId{0x1E5A0004, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 4}};
inline constexpr GUID kGoneElementId{0x1E5A0005, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 5}};

// A camera stand-in with one value per kind. The automatic switch governs the range and
// absolute values as on a real camera: while it is on they are not enabled, and a value
// written then is not kept (the camera keeps regulating).
class FakeItemData final : public VCDAdapterHelper::CVCDItemDataImpl<FakeItemData> {
public:
    enum : DataId { kSwitch = 1, kRange, kButton, kMap, kAbs, kHex, kMissing };

    bool autoOn = false;
    LONG value = 40;
    RangeInfo range{-10, 100, 50, 2};
    double absValue = 12.5;
    AbsRangeInfo absRange{0.5, 30.0, 1.0};
    LONGLONG hex = 255;
    LONGLONG hexExtra = 0xFF;
    std::vector<std::u16string> strings{u"Off", u"Once", u"Continuous"};
    int pushes = 0;
    HRESULT enabledAnswer = S_OK;   // what IsEnabled answers
    std::vector<std::string> calls; // setters called, in order
    bool absRaises = false;         // the absolute value's operations raise an exception

    void RaiseIfFaulty() const {
        if (absRaises) {
            throw std::runtime_error("camera code fault");
        }
    }

    bool IsAvailable(DataId id) override { return id != kMissing; }
    HRESULT IsEnabled(DataId id, bool* enabled) override {
        if (FAILED(enabledAnswer)) {
            return enabledAnswer;
        }
        *enabled = !(autoOn && (id == kRange || id == kAbs));
        return S_OK;
    }
    HRESULT GetSwitch(DataId, bool* on) override {
        *on = autoOn;
        return S_OK;
    }
    HRESULT SetSwitch(DataId, bool on) override {
        calls.push_back(on ? "switch on" : "switch off");
        autoOn = on;
        return S_OK;
    }
    HRESULT GetRange(DataId, RangeInfo* r) override {
        *r = range;
        return S_OK;
    }
    HRESULT GetValue(DataId, LONG* v) override {
        *v = value;
        return S_OK;
    }
    HRESULT SetValue(DataId, LONG v) override {
        calls.push_back("value " + std::to_string(v));
        if (!autoOn) {
            value = v;
        }
        return S_OK;
    }
    HRESULT GetAbsRange(DataId, AbsRangeInfo* r) override {
        *r = absRange;
        return S_OK;
    }
    HRESULT GetAbsValue(DataId, double* v) override {
        RaiseIfFaulty();
        *v = absValue;
        return S_OK;
    }
    HRESULT SetAbsValue(DataId, double v) override {
        RaiseIfFaulty();
        calls.push_back("abs");
        if (!autoOn) {
            absValue = v;
        }
        return S_OK;
    }
    HRESULT GetUnit(DataId, BSTR* unit, LONG* scale) override {
        *unit = SysAllocString(u"dB");
        *scale = 1;
        return S_OK;
    }
    HRESULT Push(DataId) override {
        ++pushes;
        return S_OK;
    }
    HRESULT GetStrings(DataId, std::vector<std::u16string>* list) override {
        *list = strings;
        return S_OK;
    }
    HRESULT GetHexExtra(DataId, LONGLONG* v) override {
        *v = hexExtra;
        return S_OK;
    }
    HRESULT GetHexValue(DataId, LONGLONG* v) override {
        *v = hex;
        return S_OK;
    }
    HRESULT SetHexValue(DataId, LONGLONG v) override {
        calls.push_back("hex");
        hex = v;
        return S_OK;
    }
};

// Element names of the test item, in order: the "Gone" element has no available value and
// is left out.
inline constexpr const char16_t* kElementNames[] = {u"Value", u"Auto", u"Push", u"Mode", u"Bits"};

// Item data creation of the test descriptors: the environment's fake item data.
VCDAdapterHelper::CVCDItemDataBase* CreateFakeData(IUnknown* deviceContext, const ItemDescriptor& descriptor);

// The descriptor of the test item (item data from TestItemEnvironment::data).
const ItemDescriptor& TestItemDescriptor();
// A descriptor with only the unavailable element (its item is never added).
const ItemDescriptor& EmptyItemDescriptor();

// A host module tree (root with the host's factory and item registry) with the library's
// module attached, and one device's item target.
class TestItemEnvironment : public ::testing::Test {
protected:
    explicit TestItemEnvironment(bool offerTypeInfo = true);
    ~TestItemEnvironment() override;

    // Builds an item over `data` and returns it (reference held by the caller).
    ComPtr<Mirolib::IVCDPropertyItem> BuildTestItem(const ItemDescriptor& descriptor = TestItemDescriptor());
    ComPtr<Mirolib::IVCDPropertyElement> ElementNamed(Mirolib::IVCDPropertyItem* item, const char16_t* name);
    template <class Itf>
    ComPtr<Itf> InterfaceOf(Mirolib::IVCDPropertyItem* item, const char16_t* element, REFIID iid) {
        return FirstInterface(item, element).template As<Itf>(iid);
    }
    ComPtr<Mirolib::IVCDPropertyInterface> FirstInterface(Mirolib::IVCDPropertyItem* item,
                                                          const char16_t* element);

    int32_t liveAtStart_ = 0;
    ComPtr<Mirolib::HostModule> root_;
    ComPtr<Mirolib::HostItemRegistry> registry_;
    ComPtr<Mirolib::HostItemTarget> target_;
    ComPtr<FakeItemData> data;
};

// A system string released at scope end.
class Bstr {
public:
    explicit Bstr(const char16_t* text = nullptr) : text_(SysAllocString(text)) {}
    ~Bstr() { SysFreeString(text_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR* Out() {
        SysFreeString(text_);
        text_ = nullptr;
        return &text_;
    }
    BSTR Get() const { return text_; }
    std::u16string Text() const { return std::u16string(BstrView(text_)); }

private:
    BSTR text_;
};

} // namespace tarnbase::testing
