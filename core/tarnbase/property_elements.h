// CVCDPropertyElements: the elements of one item, in insertion order.
#pragma once

#include <vector>

#include "core/tarnbase/property_element.h"

namespace tarnbase {

class CVCDPropertyElements final : public CDispatchObject<Mirolib::IVCDPropertyElements>, public IEnumSource {
public:
    CVCDPropertyElements() : CDispatchObject(Mirolib::IID_IVCDPropertyElements) {}

    HRESULT NewEnum(IUnknown** enumerator) override;
    HRESULT Item(LONG index, Mirolib::IVCDPropertyElement** element) override;
    HRESULT Count(LONG* count) override;
    HRESULT FindElement(BSTR text, Mirolib::IVCDPropertyElement** element) override;
    HRESULT FindInterface(BSTR path, Mirolib::IVCDPropertyInterface** object) override;

    // Takes a reference to the element.
    void Add(CVCDPropertyElementImpl* element);
    // The owning item is going: every element becomes an orphan.
    void DetachAll();
    const std::vector<ComPtr<CVCDPropertyElementImpl>>& All() const { return elements_; }
    // The element part of a path (before its first ':'): a registry-form identifier selects
    // the first element with that identifier, anything else the first element of that exact
    // name. Null when none matches.
    CVCDPropertyElementImpl* FindElementText(std::u16string_view text) const;

    LONG EnumCount() override { return static_cast<LONG>(elements_.size()); }
    HRESULT EnumItem(LONG position, VARIANT* item) override;
    IUnknown* EnumOwner() override { return static_cast<Mirolib::IVCDPropertyElements*>(this); }

private:
    void* FindFace(REFIID iid) override;
    std::vector<ComPtr<CVCDPropertyElementImpl>> elements_;
};

} // namespace tarnbase
