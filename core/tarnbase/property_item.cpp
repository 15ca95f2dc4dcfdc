/*
 * Implements one property item: a fixed identifier and name, plus an element collection created
 * with the item. Update asks every element to update. Save and Load pass the identifier and the
 * elements to the item serializer, and a successful Load is followed by Update. On destruction the
 * elements are detached, because the host may still hold them.
 */
#include "core/tarnbase/property_item.h"

#include "core/tarnbase/item_serializer.h"
#include "core/tarnbase/object_helpers.h"
#include "platform/com/guid_text.h"

namespace tarnbase {

using namespace Mirolib;

CVCDPropertyItemImpl::CVCDPropertyItemImpl(const GUID& id, std::u16string name)
    : CDispatchObject(IID_IVCDPropertyItem), id_(id), name_(std::move(name)),
      elements_(ComPtr<CVCDPropertyElements>::Attach(new CVCDPropertyElements)) {}

CVCDPropertyItemImpl::~CVCDPropertyItemImpl() {
    // The host may keep elements (or the collection) longer than the item.
    elements_->DetachAll();
}

HRESULT CVCDPropertyItemImpl::Name(BSTR* name) {
    return NewSystemString(name_, name);
}

HRESULT CVCDPropertyItemImpl::Elements(IVCDPropertyElements** elements) {
    if (elements == nullptr) {
        return E_POINTER;
    }
    *elements = elements_.Copy();
    return S_OK;
}

HRESULT CVCDPropertyItemImpl::IdText(BSTR* text) {
    return NewSystemString(GuidToText(id_), text);
}

HRESULT CVCDPropertyItemImpl::Id(GUID* id) {
    return WriteOut(id, id_);
}

HRESULT CVCDPropertyItemImpl::Update() {
    bool any = false;
    for (const auto& element : elements_->All()) {
        // The call comes first so every element updates even after one answered S_OK; S_FALSE
        // results only when none did.
        any = element->Update() == S_OK || any;
    }
    return any ? S_OK : S_FALSE;
}

HRESULT CVCDPropertyItemImpl::Save(BSTR* text) {
    return SaveItem(id_, name_, *elements_.Get(), text);
}

HRESULT CVCDPropertyItemImpl::Load(BSTR text) {
    const HRESULT hr = LoadItem(id_, *elements_.Get(), text);
    if (SUCCEEDED(hr)) {
        // Exceptions from Update are swallowed so they neither leave the COM method nor turn a
        // successful load into a failure.
        try {
            Update(); // its answer does not change the load's
        } catch (...) {
        }
    }
    return hr;
}

void* CVCDPropertyItemImpl::FindFace(REFIID iid) {
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IVCDPropertyItem) {
        return static_cast<IVCDPropertyItem*>(this);
    }
    return nullptr;
}

// A null descriptor name becomes an empty name.
CVCDItemFromList::CVCDItemFromList(const ItemDescriptor& descriptor, VCDAdapterHelper::CVCDItemDataBase* data)
    : CVCDPropertyItemImpl(descriptor.itemId, descriptor.itemName ? descriptor.itemName : u""), data_(data) {}

} // namespace tarnbase
