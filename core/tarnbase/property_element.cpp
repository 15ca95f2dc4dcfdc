/*
 * Implements an element as a list of interface objects in insertion order plus a
 * first-per-identifier index of raw pointers into that list. AddInterface fills both and points
 * each helper-capable object back at this element; the destructor points them away again. Item,
 * Count and the enumerator read the list by 1-based position, and FindInterfaceText searches the
 * index. Parent reaches the item until DetachFromItem clears it.
 */
#include "core/tarnbase/property_element.h"

#include <algorithm>

#include "core/tarnbase/object_helpers.h"
#include "platform/com/guid_text.h"

namespace tarnbase {

using namespace Mirolib;

CVCDPropertyElementImpl::CVCDPropertyElementImpl(const GUID& id, std::u16string name, LONG uiFlags,
                                                 IVCDPropertyItem* item)
    : CDispatchObject(IID_IVCDPropertyElement), item_(item), name_(std::move(name)), id_(id),
      uiFlags_(uiFlags) {}

CVCDPropertyElementImpl::~CVCDPropertyElementImpl() {
    // Objects the host still holds must not reach back to this element.
    for (const auto& object : interfaces_) {
        auto helper = object.As<IVCDPropertyInterfaceHelper>(IID_IVCDPropertyInterfaceHelper);
        if (helper) {
            helper->SetElement(nullptr);
        }
    }
}

HRESULT CVCDPropertyElementImpl::NewEnum(IUnknown** enumerator) {
    return CEnumIDispatch::Create(this, enumerator);
}

HRESULT CVCDPropertyElementImpl::Item(LONG index, IVCDPropertyInterface** object) {
    return CollectionItem(interfaces_, index, IID_IVCDPropertyInterface, object);
}

HRESULT CVCDPropertyElementImpl::Count(LONG* count) {
    return WriteOut(count, EnumCount());
}

HRESULT CVCDPropertyElementImpl::Name(BSTR* name) {
    return NewSystemString(name_, name);
}

HRESULT CVCDPropertyElementImpl::IdText(BSTR* text) {
    return NewSystemString(GuidToText(id_), text);
}

HRESULT CVCDPropertyElementImpl::Id(GUID* id) {
    return WriteOut(id, id_);
}

HRESULT CVCDPropertyElementImpl::FindInterfaceText(std::u16string_view text, IVCDPropertyInterface** object) {
    *object = nullptr;
    const auto id = GuidFromText(text);
    // Empty text is tested first, so it picks the front object whatever GuidFromText makes of it.
    if (text.empty() || (id && *id == GUID_NULL)) {
        if (interfaces_.empty()) {
            return S_FALSE;
        }
        *object = interfaces_.front().Copy();
        return S_OK;
    }
    if (!id) {
        return S_FALSE;
    }
    for (const auto& [kind, candidate] : byKind_) {
        if (kind == *id) {
            // byKind_ holds no references of its own, so the caller's reference is added here,
            // while the list entry keeps the object alive.
            candidate->AddRef();
            *object = candidate;
            return S_OK;
        }
    }
    return S_FALSE;
}

HRESULT CVCDPropertyElementImpl::FindInterface(BSTR text, IVCDPropertyInterface** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (text == nullptr) {
        return E_INVALIDARG;
    }
    return FindInterfaceText(text, object);
}

HRESULT CVCDPropertyElementImpl::Parent(IVCDPropertyItem** item) {
    if (item == nullptr) {
        return E_POINTER;
    }
    *item = item_;
    // *item already holds item_, so an orphaned element reports E_UNEXPECTED with *item null.
    if (item_ == nullptr) {
        return E_UNEXPECTED;
    }
    item_->AddRef();
    return S_OK;
}

HRESULT CVCDPropertyElementImpl::Update() {
    for (const auto& object : interfaces_) {
        object->Update();
    }
    return S_OK;
}

HRESULT CVCDPropertyElementImpl::UIFlags(LONG* flags) {
    return WriteOut(flags, uiFlags_);
}

void CVCDPropertyElementImpl::AddInterface(IVCDPropertyInterface* object) {
    auto held = ComPtr<IVCDPropertyInterface>(object);
    GUID kind{};
    const bool hasId = SUCCEEDED(object->Id(&kind));
    // Both vectors grow before anything changes, so a failing allocation throws here with the
    // helper not yet told and nothing listed; the pushes below then cannot reallocate.
    interfaces_.reserve(interfaces_.size() + 1);
    byKind_.reserve(byKind_.size() + 1);
    if (auto helper = held.As<IVCDPropertyInterfaceHelper>(IID_IVCDPropertyInterfaceHelper)) {
        helper->SetElement(this);
    }
    interfaces_.push_back(std::move(held));
    // An object whose Id fails, or whose identifier an earlier object took, is listed but not
    // indexed.
    if (hasId && std::none_of(byKind_.begin(), byKind_.end(),
                              [&](const auto& entry) { return entry.first == kind; })) {
        byKind_.emplace_back(kind, object);
    }
}

HRESULT CVCDPropertyElementImpl::EnumItem(LONG position, VARIANT* item) {
    IVCDPropertyInterface* object = nullptr;
    const HRESULT hr = Item(position, &object);
    if (SUCCEEDED(hr)) {
        // The reference Item added passes to the VARIANT, which the caller then owns.
        item->vt = VT_DISPATCH;
        item->pdispVal = object;
    }
    return hr;
}

void* CVCDPropertyElementImpl::FindFace(REFIID iid) {
    // IDispatch answers with the IVCDPropertyElement face.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IVCDPropertyElement) {
        return static_cast<IVCDPropertyElement*>(this);
    }
    if (iid == IID_IVCDPropertyUIInfo) {
        return static_cast<IVCDPropertyUIInfo*>(this);
    }
    return nullptr;
}

} // namespace tarnbase
