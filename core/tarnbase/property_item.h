// Items: one camera property as the host sees it, with its elements, saved and loaded as text.
#pragma once

#include <string>

#include "core/tarnbase/item_descriptor.h"
#include "core/tarnbase/property_elements.h"

namespace tarnbase {

class CVCDPropertyItemImpl : public CDispatchObject<Mirolib::IVCDPropertyItem> {
public:
    HRESULT Name(BSTR* name) override;
    HRESULT Elements(Mirolib::IVCDPropertyElements** elements) override;
    HRESULT IdText(BSTR* text) override;
    HRESULT Id(GUID* id) override;
    HRESULT Update() override;
    HRESULT Save(BSTR* text) override;
    HRESULT Load(BSTR text) override;

    CVCDPropertyElements& ElementList() { return *elements_.Get(); }

protected:
    CVCDPropertyItemImpl(const GUID& id, std::u16string name);
    ~CVCDPropertyItemImpl() override;
    void* FindFace(REFIID iid) override;

private:
    const GUID id_;
    const std::u16string name_;
    ComPtr<CVCDPropertyElements> elements_;
};

// An item built from a static descriptor for one device; holds the device's item data.
class CVCDItemFromList final : public CVCDPropertyItemImpl {
public:
    CVCDItemFromList(const ItemDescriptor& descriptor, VCDAdapterHelper::CVCDItemDataBase* data);

private:
    ComPtr<VCDAdapterHelper::CVCDItemDataBase> data_;
};

} // namespace tarnbase
