/*
 * Wraps one value of an item data object in a COM property interface object of one of six kinds,
 * which CreateInterfaceObject picks from a kind number. CVCDPropertyItfImpl holds what all kinds
 * share: the kind GUID, the owning element (not referenced), the item data with its data id, and
 * the text form. The text form goes to the item data when it reports custom text, and otherwise to
 * the kind's DefaultToText and DefaultFromText. Each kind base maps its getters and setters
 * one-to-one onto item data calls and caches nothing, except the absolute-value unit read in the
 * constructor and the map-strings list read on first use. CVCDPropListTemplateItf makes each kind
 * base concrete.
 */
#include "core/tarnbase/interface_objects.h"

#include "core/tarnbase/object_helpers.h"

#include <new>
#include <utility>

#include "core/tarnbase/bstr_collection.h"
#include "core/tarnbase/dispatch_impl.h"
#include "core/tarnbase/serializer_text.h"
#include "platform/com/guid_text.h"
#include "platform/com/task_memory.h"

namespace tarnbase {
namespace {

using namespace Mirolib;
using VCDAdapterHelper::AbsRangeInfo;
using VCDAdapterHelper::CVCDItemDataBase;
using VCDAdapterHelper::RangeInfo;

// Maps true to VARIANT_TRUE (-1), the value COM clients compare against, rather than to 1.
VARIANT_BOOL ToVariantBool(bool value) {
    return value ? VARIANT_TRUE : VARIANT_FALSE;
}

// What every interface object shares: identity, owning element, IDispatch, the item data
// and data id, the common operations and the text form around the kind's default text.
template <class Itf>
class CVCDPropertyItfImpl : public CDispatchObject<Itf, IVCDPropertyInterfaceHelper, IVCDPropertySerializer> {
    using Base = CDispatchObject<Itf, IVCDPropertyInterfaceHelper, IVCDPropertySerializer>;

public:
    // Both the text form and the GUID form of the id come from kind_, the interface GUID of the
    // object's kind.
    HRESULT IdText(BSTR* text) override { return NewSystemString(GuidToText(kind_), text); }
    HRESULT Id(GUID* id) override { return WriteOut(id, kind_); }
    // The element is not held; once it is gone the object is an orphan and has no parent.
    HRESULT Parent(IVCDPropertyElement** element) override {
        if (element == nullptr) {
            return E_POINTER;
        }
        *element = element_;
        // The out pointer is written before this check, so an orphan returns E_UNEXPECTED with the
        // out value null.
        if (element_ == nullptr) {
            return E_UNEXPECTED;
        }
        element_->AddRef();
        return S_OK;
    }
    HRESULT Available(VARIANT_BOOL* available) override {
        if (available == nullptr) {
            return E_POINTER;
        }
        bool enabled = false;
        // The out value is written only when the item data call succeeds, so on failure the
        // caller's variable keeps its old value; the base item data always answers true.
        const HRESULT hr = Data().IsEnabled(DataIdOf(), &enabled);
        if (SUCCEEDED(hr)) {
            *available = ToVariantBool(enabled);
        }
        return hr;
    }
    HRESULT ReadOnly(VARIANT_BOOL* readOnly) override {
        if (readOnly == nullptr) {
            return E_POINTER;
        }
        bool value = false;
        const HRESULT hr = Data().IsReadOnly(DataIdOf(), &value);
        if (SUCCEEDED(hr)) {
            *readOnly = ToVariantBool(value);
        }
        return hr;
    }
    // Passed straight to the item data, whose base answer is S_OK without doing anything.
    HRESULT Update() override { return Data().Update(DataIdOf()); }

    HRESULT SetElement(IVCDPropertyElement* element) override {
        // Only a raw pointer is stored, with no reference taken, so Parent can hand it out only
        // while the element that set it still lives.
        element_ = element;
        return S_OK;
    }

    HRESULT ToText(LPOLESTR* text) override {
        if (text == nullptr) {
            return E_POINTER;
        }
        std::u16string value;
        // When the item data writes its own text, its answer code is returned as it is; only S_OK
        // fills the out text, and an empty text comes back as a null pointer rather than an
        // allocated empty string.
        if (Data().HasCustomText(DataIdOf())) {
            const HRESULT hr = Data().ToText(DataIdOf(), &value);
            if (hr == S_OK) {
                *text = value.empty() ? nullptr : CoTaskMemDupText(value);
                if (!value.empty() && *text == nullptr) {
                    return E_OUTOFMEMORY;
                }
            }
            return hr;
        }
        // Otherwise the kind formats the value; a read or format failure is returned before any
        // allocation, and a null copy is reported as E_OUTOFMEMORY.
        const HRESULT hr = DefaultToText(&value);
        if (FAILED(hr)) {
            return hr;
        }
        *text = CoTaskMemDupText(value);
        return *text ? hr : E_OUTOFMEMORY;
    }
    HRESULT FromText(LPCOLESTR text) override {
        if (text == nullptr) {
            return E_POINTER;
        }
        // The same custom-text test as in ToText picks the reader, so a value written by one path
        // is read back by the same path.
        if (Data().HasCustomText(DataIdOf())) {
            return Data().FromText(DataIdOf(), text);
        }
        return DefaultFromText(text);
    }

protected:
    CVCDPropertyItfImpl(REFIID kind, CVCDItemDataBase* data, DataId id)
        : Base(kind), kind_(kind), data_(data), dataId_(id) {}

    // The value in the kind's text form; a failure of the item data is passed on.
    virtual HRESULT DefaultToText(std::u16string* text) = 0;
    // Reads one number of the kind's form and sets it; E_FAIL when there is none.
    virtual HRESULT DefaultFromText(LPCOLESTR text) = 0;
    virtual bool OffersSerializer() const { return true; }

    void* FindFace(REFIID iid) override {
        // The object's own kind IID, the generic property interface, IDispatch and IUnknown all
        // resolve to the same Itf pointer, so they compare equal as a COM identity.
        if (iid == kind_ || iid == IID_IVCDPropertyInterface || iid == IID_IDispatch || iid == IID_IUnknown) {
            return static_cast<Itf*>(this);
        }
        if (iid == IID_IVCDPropertyInterfaceHelper) {
            return static_cast<IVCDPropertyInterfaceHelper*>(this);
        }
        // The serializer face is withheld from kinds whose OffersSerializer answers false (a
        // Button), so asking for it there yields no interface.
        if (iid == IID_IVCDPropertySerializer && OffersSerializer()) {
            return static_cast<IVCDPropertySerializer*>(this);
        }
        return nullptr;
    }

    // Dereferenced without a check: every operation assumes the object was made with a non-null
    // item data.
    CVCDItemDataBase& Data() const { return *data_.Get(); }
    DataId DataIdOf() const { return dataId_; }

    // Calls an item data getter and writes the out value only when it succeeds.
    template <class T, class Getter> HRESULT Read(T* out, Getter getter) {
        if (out == nullptr) {
            return E_POINTER;
        }
        // Value-initialised, so the getter starts from zero; the caller sees the value only when
        // the getter succeeds.
        T value{};
        const HRESULT hr = getter(value);
        if (SUCCEEDED(hr)) {
            *out = value;
        }
        return hr;
    }

private:
    const GUID kind_;
    IVCDPropertyElement* element_ = nullptr; // owner, not referenced
    // Every interface object of an item shares this same item data; the data id selects which of
    // its values this object means.
    ComPtr<CVCDItemDataBase> data_;
    const DataId dataId_;
};

// Range and MapStrings: a 32-bit value with minimum, maximum, default and step.
template <class Itf> class CVCDControlRangeItfBase : public CVCDPropertyItfImpl<Itf> {
public:
    HRESULT Value(LONG* value) override {
        return this->Read(value, [this](LONG& v) { return this->Data().GetValue(this->DataIdOf(), &v); });
    }
    HRESULT SetValue(LONG value) override { return this->Data().SetValue(this->DataIdOf(), value); }
    // Each of the four range members costs one full GetRange call, so reading Min and then Max
    // asks the item data twice.
    HRESULT Min(LONG* value) override { return RangeMember(value, &RangeInfo::Min); }
    HRESULT Max(LONG* value) override { return RangeMember(value, &RangeInfo::Max); }
    HRESULT Default(LONG* value) override { return RangeMember(value, &RangeInfo::Default); }
    HRESULT Step(LONG* value) override { return RangeMember(value, &RangeInfo::Step); }

protected:
    CVCDControlRangeItfBase(REFIID kind, CVCDItemDataBase* data, DataId id)
        : CVCDPropertyItfImpl<Itf>(kind, data, id) {}

    HRESULT DefaultToText(std::u16string* text) override {
        LONG value = 0;
        const HRESULT hr = this->Data().GetValue(this->DataIdOf(), &value);
        // Written as a plain decimal integer, the form DefaultFromText scans back with ScanInt32.
        if (SUCCEEDED(hr)) {
            *text = FormatInteger(value);
        }
        return hr;
    }
    HRESULT DefaultFromText(LPCOLESTR text) override {
        const auto value = ScanInt32(text);
        // Text that holds no 32-bit number yields E_FAIL without any call to the item data.
        return value ? this->Data().SetValue(this->DataIdOf(), *value) : E_FAIL;
    }

private:
    HRESULT RangeMember(LONG* out, LONG RangeInfo::*member) {
        return this->Read(out, [this, member](LONG& v) {
            RangeInfo range{};
            const HRESULT hr = this->Data().GetRange(this->DataIdOf(), &range);
            // The member is copied out even when GetRange failed, but Read then discards it; e.g.
            // after a successful GetRange of {0, 255, 128, 1}, asking for Max writes 255.
            v = range.*member;
            return hr;
        });
    }
};

class CVCDControlSwitchItfBase : public CVCDPropertyItfImpl<IVCDSwitchProperty> {
public:
    // Written whatever the item data answers; after a failed read the value means nothing.
    HRESULT Switch(VARIANT_BOOL* on) override {
        if (on == nullptr) {
            return E_POINTER;
        }
        bool value = false;
        const HRESULT hr = Data().GetSwitch(DataIdOf(), &value);
        *on = ToVariantBool(value);
        return hr;
    }
    // Any non-zero VARIANT_BOOL counts as on, not only VARIANT_TRUE.
    HRESULT SetSwitch(VARIANT_BOOL on) override { return Data().SetSwitch(DataIdOf(), on != VARIANT_FALSE); }

protected:
    CVCDControlSwitchItfBase(CVCDItemDataBase* data, DataId id)
        : CVCDPropertyItfImpl(IID_IVCDSwitchProperty, data, id) {}

    HRESULT DefaultToText(std::u16string* text) override {
        bool on = false;
        const HRESULT hr = Data().GetSwitch(DataIdOf(), &on);
        // Saved as "1" or "0", the forms DefaultFromText reads back.
        if (SUCCEEDED(hr)) {
            *text = on ? u"1" : u"0";
        }
        return hr;
    }
    HRESULT DefaultFromText(LPCOLESTR text) override {
        const auto value = ScanInt32(text);
        // Only the number 1 turns the switch on: "1" sets on, while "0", "2" or "-1" all set off;
        // text that holds no number gives E_FAIL.
        return value ? Data().SetSwitch(DataIdOf(), *value == 1) : E_FAIL;
    }
};

class CVCDControlButtonItfBase : public CVCDPropertyItfImpl<IVCDButtonProperty> {
public:
    HRESULT Push() override { return Data().Push(DataIdOf()); }

protected:
    CVCDControlButtonItfBase(CVCDItemDataBase* data, DataId id)
        : CVCDPropertyItfImpl(IID_IVCDButtonProperty, data, id) {}

    // A button has no value to save.
    bool OffersSerializer() const override { return false; }
    // Never reached through the serializer, since a button does not offer that face.
    HRESULT DefaultToText(std::u16string*) override { return E_NOTIMPL; }
    HRESULT DefaultFromText(LPCOLESTR) override { return E_NOTIMPL; }
};

class CVCDControlAbsValueItfBase : public CVCDPropertyItfImpl<IVCDAbsoluteValueProperty> {
public:
    HRESULT Value(double* value) override {
        return Read(value, [this](double& v) { return Data().GetAbsValue(DataIdOf(), &v); });
    }
    HRESULT SetValue(double value) override { return Data().SetAbsValue(DataIdOf(), value); }
    HRESULT Min(double* value) override { return RangeMember(value, &AbsRangeInfo::Min); }
    HRESULT Max(double* value) override { return RangeMember(value, &AbsRangeInfo::Max); }
    HRESULT Default(double* value) override { return RangeMember(value, &AbsRangeInfo::Default); }
    HRESULT Unit(BSTR* unit) override {
        if (unit == nullptr) {
            return E_POINTER;
        }
        *unit = nullptr;
        // With no unit the call succeeds with a null string. Otherwise each call returns a fresh
        // copy for the caller to free, taken by length so that embedded nulls are kept.
        if (unit_ == nullptr) {
            return S_OK;
        }
        *unit = SysAllocStringLen(unit_, SysStringLen(unit_));
        return *unit ? S_OK : E_OUTOFMEMORY;
    }
    // scale_ stays 0 when GetUnit failed in the constructor.
    HRESULT Scale(LONG* scale) override { return WriteOut(scale, scale_); }

protected:
    // The unit and scale are asked once; whatever a failing GetUnit left is discarded.
    CVCDControlAbsValueItfBase(CVCDItemDataBase* data, DataId id)
        : CVCDPropertyItfImpl(IID_IVCDAbsoluteValueProperty, data, id) {
        BSTR unit = nullptr;
        LONG scale = 0;
        if (SUCCEEDED(Data().GetUnit(DataIdOf(), &unit, &scale))) {
            unit_ = unit;
            scale_ = scale;
        } else {
            SysFreeString(unit);
        }
    }
    // SysFreeString accepts null, so an object without a unit frees nothing.
    ~CVCDControlAbsValueItfBase() override { SysFreeString(unit_); }

    HRESULT DefaultToText(std::u16string* text) override {
        double value = 0;
        const HRESULT hr = Data().GetAbsValue(DataIdOf(), &value);
        if (FAILED(hr)) {
            return hr;
        }
        // FormatAbsoluteValue may produce no text, which becomes E_FAIL even though the read
        // succeeded.
        auto formatted = FormatAbsoluteValue(value);
        if (!formatted) {
            return E_FAIL;
        }
        *text = std::move(*formatted);
        return hr;
    }
    HRESULT DefaultFromText(LPCOLESTR text) override {
        const auto value = ScanDouble(text);
        return value ? Data().SetAbsValue(DataIdOf(), *value) : E_FAIL;
    }

private:
    HRESULT RangeMember(double* out, double AbsRangeInfo::*member) {
        // The same pattern as the range kinds: one GetAbsRange per member, with the result
        // discarded on failure.
        return Read(out, [this, member](double& v) {
            AbsRangeInfo range{};
            const HRESULT hr = Data().GetAbsRange(DataIdOf(), &range);
            v = range.*member;
            return hr;
        });
    }

    BSTR unit_ = nullptr; // owned; null when the item data gave none
    LONG scale_ = 0;
};

class CVCDControlMapStringItfBase : public CVCDControlRangeItfBase<IVCDMapStringsProperty> {
public:
    HRESULT Strings(IBSTRCollection** strings) override {
        if (strings == nullptr) {
            return E_POINTER;
        }
        // The list is filled on first use; if the item data gives no strings, an empty collection
        // is still handed out with S_OK.
        FillStrings();
        *strings = strings_.Copy();
        return S_OK;
    }
    HRESULT String(BSTR* text) override {
        if (text == nullptr) {
            return E_POINTER;
        }
        FillStrings();
        LONG value = 0;
        RangeInfo range{};
        HRESULT hr = Data().GetValue(DataIdOf(), &value);
        if (SUCCEEDED(hr)) {
            hr = Data().GetRange(DataIdOf(), &range);
        }
        if (FAILED(hr)) {
            return hr;
        }
        // Strings are numbered from 1, starting at the range minimum; e.g. Min -2 and value 0 give
        // position 3, the third string. The 64-bit sum keeps value - Min from overflowing when the
        // two LONGs are far apart.
        const int64_t position = int64_t{value} - range.Min + 1;
        // A value outside the list, including one below Min, gives E_INVALIDARG rather than an
        // empty string.
        const std::u16string* entry = position >= 1 && position <= strings_->EnumCount()
                                          ? strings_->At(static_cast<LONG>(position))
                                          : nullptr;
        if (entry == nullptr) {
            return E_INVALIDARG;
        }
        return NewSystemString(*entry, text);
    }
    HRESULT SetString(BSTR text) override {
        FillStrings();
        // A null BSTR is looked up as empty text; Find answers 0 when no entry matches.
        const LONG position = strings_->Find(text ? std::u16string_view(text) : std::u16string_view());
        if (position == 0) {
            return E_INVALIDARG;
        }
        RangeInfo range{};
        const HRESULT hr = Data().GetRange(DataIdOf(), &range);
        if (FAILED(hr)) {
            return hr;
        }
        // The inverse of String: position 3 with Min -2 gives value 0. The 64-bit sum is
        // range-checked before it is narrowed to LONG.
        const int64_t value = int64_t{position} + range.Min - 1;
        if (value < INT32_MIN || value > INT32_MAX) {
            return E_INVALIDARG;
        }
        return Data().SetValue(DataIdOf(), static_cast<LONG>(value));
    }

protected:
    // Each object starts with its own empty collection; Attach adopts the new object's initial
    // reference instead of adding another.
    CVCDControlMapStringItfBase(CVCDItemDataBase* data, DataId id)
        : CVCDControlRangeItfBase(IID_IVCDMapStringsProperty, data, id),
          strings_(ComPtr<CBSTRCollection>::Attach(new CBSTRCollection)) {}

private:
    // Reads the texts while the list is empty; a failed read leaves it empty to try again.
    void FillStrings() {
        // An empty list counts as not yet read, so an item data that truly has no strings is asked
        // again on every call.
        if (!strings_->Empty()) {
            return;
        }
        std::vector<std::u16string> texts;
        if (SUCCEEDED(Data().GetStrings(DataIdOf(), &texts))) {
            for (auto& text : texts) {
                strings_->Append(std::move(text));
            }
        }
    }

    ComPtr<CBSTRCollection> strings_;
};

class CVCDControlHexItfBase : public CVCDPropertyItfImpl<IVCDHexPropertyInterface> {
public:
    HRESULT Value(LONGLONG* value) override {
        return Read(value, [this](LONGLONG& v) { return Data().GetHexValue(DataIdOf(), &v); });
    }
    HRESULT SetValue(LONGLONG value) override { return Data().SetHexValue(DataIdOf(), value); }
    HRESULT Extra(LONGLONG* value) override {
        return Read(value, [this](LONGLONG& v) { return Data().GetHexExtra(DataIdOf(), &v); });
    }

protected:
    CVCDControlHexItfBase(CVCDItemDataBase* data, DataId id)
        : CVCDPropertyItfImpl(IID_IVCDHexPropertyInterface, data, id) {}

    // Written in decimal, as the saved form has always been.
    HRESULT DefaultToText(std::u16string* text) override {
        LONGLONG value = 0;
        const HRESULT hr = Data().GetHexValue(DataIdOf(), &value);
        if (SUCCEEDED(hr)) {
            *text = FormatInteger(value);
        }
        return hr;
    }
    HRESULT DefaultFromText(LPCOLESTR text) override {
        // Reads a 64-bit decimal number, matching the decimal text that DefaultToText writes.
        const auto value = ScanInt64(text);
        return value ? Data().SetHexValue(DataIdOf(), *value) : E_FAIL;
    }
};

// The Range kind: the shared range base given the IVCDRangeProperty IID. MapStrings uses the same
// base with its own IID.
class CVCDControlRangeOnlyItfBase : public CVCDControlRangeItfBase<IVCDRangeProperty> {
protected:
    CVCDControlRangeOnlyItfBase(CVCDItemDataBase* data, DataId id)
        : CVCDControlRangeItfBase(IID_IVCDRangeProperty, data, id) {}
};

// The concrete interface object over a kind's base.
template <class KindBase> class CVCDPropListTemplateItf final : public KindBase {
public:
    // Exposes the kind base's protected constructor; the class is final, so nothing derives
    // further from an interface object.
    CVCDPropListTemplateItf(CVCDItemDataBase* data, DataId id) : KindBase(data, id) {}
};

using CVCDPropListSwitchItf = CVCDPropListTemplateItf<CVCDControlSwitchItfBase>;
using CVCDPropListRangeItf = CVCDPropListTemplateItf<CVCDControlRangeOnlyItfBase>;
using CVCDPropListButtonItf = CVCDPropListTemplateItf<CVCDControlButtonItfBase>;
using CVCDPropListMapStringItf = CVCDPropListTemplateItf<CVCDControlMapStringItfBase>;
using CVCDPropListAbsRangeItf = CVCDPropListTemplateItf<CVCDControlAbsValueItfBase>;
using CVCDPropListHexItf = CVCDPropListTemplateItf<CVCDControlHexItfBase>;

template <class Object> IVCDPropertyInterface* Make(CVCDItemDataBase* data, DataId id) {
    // The new object is returned as its interface pointer, and its initial reference goes to the
    // caller.
    return new Object(data, id);
}

} // namespace

IVCDPropertyInterface* CreateInterfaceObject(int32_t kind, CVCDItemDataBase* data, DataId id) {
    // A kind outside the six known values yields null, which MakeInterface turns into no object
    // for that descriptor.
    switch (kind) {
    case kSwitchKind:
        return Make<CVCDPropListSwitchItf>(data, id);
    case kRangeKind:
        return Make<CVCDPropListRangeItf>(data, id);
    case kButtonKind:
        return Make<CVCDPropListButtonItf>(data, id);
    case kMapStringsKind:
        return Make<CVCDPropListMapStringItf>(data, id);
    case kAbsoluteValueKind:
        return Make<CVCDPropListAbsRangeItf>(data, id);
    case kHexKind:
        return Make<CVCDPropListHexItf>(data, id);
    default:
        return nullptr;
    }
}

} // namespace tarnbase
