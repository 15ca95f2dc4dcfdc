/*
 * Holds an item's elements in insertion order, each with a held reference, and exposes them to the
 * host as a COM collection. Index access, count and enumeration go through CollectionItem and
 * CEnumIDispatch, which reads EnumCount and EnumItem. FindElement and FindInterface split a path
 * at its first ':' and resolve the element part through FindElementText. FindInterface then passes
 * the rest to the matched element. DetachAll is called by the owning item's destructor.
 */
#include "core/tarnbase/property_elements.h"

#include "core/tarnbase/object_helpers.h"

#include "platform/com/guid_text.h"

namespace tarnbase {

using namespace Mirolib;

namespace {

// A path "element:interface" split at its first ':'; without one it is all element part.
std::pair<std::u16string_view, std::u16string_view> SplitPath(std::u16string_view path) {
    // Only the first ':' splits, so "a:b:c" gives element "a" and interface "b:c".
    const size_t colon = path.find(u':');
    if (colon == std::u16string_view::npos) {
        return {path, {}};
    }
    return {path.substr(0, colon), path.substr(colon + 1)};
}

} // namespace

HRESULT CVCDPropertyElements::NewEnum(IUnknown** enumerator) {
    return CEnumIDispatch::Create(this, enumerator);
}

HRESULT CVCDPropertyElements::Item(LONG index, IVCDPropertyElement** element) {
    return CollectionItem(elements_, index, IID_IVCDPropertyElement, element);
}

HRESULT CVCDPropertyElements::Count(LONG* count) {
    return WriteOut(count, EnumCount());
}

CVCDPropertyElementImpl* CVCDPropertyElements::FindElementText(std::u16string_view text) const {
    // Whether the text parses as an identifier decides the match mode once for the whole search,
    // so such text is never compared with names.
    const auto id = GuidFromText(text);
    for (const auto& element : elements_) {
        if (id ? element->ElementId() == *id : element->ElementName() == text) {
            return element.Get();
        }
    }
    return nullptr;
}

HRESULT CVCDPropertyElements::FindElement(BSTR text, IVCDPropertyElement** element) {
    if (text == nullptr || element == nullptr) {
        return E_POINTER;
    }
    *element = FindElementText(SplitPath(text).first);
    // No match is not an error: *element is null and the result is S_FALSE, and only a found
    // element gets a reference added.
    if (*element == nullptr) {
        return S_FALSE;
    }
    (*element)->AddRef();
    return S_OK;
}

HRESULT CVCDPropertyElements::FindInterface(BSTR path, IVCDPropertyInterface** object) {
    if (path == nullptr || object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    const auto [elementPart, interfacePart] = SplitPath(path);
    CVCDPropertyElementImpl* element = FindElementText(elementPart);
    // A path without ':' still reaches the element, with an empty interface part.
    return element ? element->FindInterfaceText(interfacePart, object) : S_FALSE;
}

void CVCDPropertyElements::Add(CVCDPropertyElementImpl* element) {
    elements_.emplace_back(element);
}

void CVCDPropertyElements::DetachAll() {
    for (const auto& element : elements_) {
        element->DetachFromItem();
    }
}

HRESULT CVCDPropertyElements::EnumItem(LONG position, VARIANT* item) {
    IVCDPropertyElement* element = nullptr;
    const HRESULT hr = Item(position, &element);
    // On failure the VARIANT is left untouched.
    if (SUCCEEDED(hr)) {
        item->vt = VT_DISPATCH;
        item->pdispVal = element;
    }
    return hr;
}

void* CVCDPropertyElements::FindFace(REFIID iid) {
    // IUnknown and IDispatch resolve to the same IVCDPropertyElements face, and IEnumSource is not
    // reachable through this lookup.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IVCDPropertyElements) {
        return static_cast<IVCDPropertyElements*>(this);
    }
    return nullptr;
}

} // namespace tarnbase
