#include "core/tarnbase/property_elements.h"

#include "platform/com/guid_text.h"

namespace tarnbase {

using namespace Mirolib;

namespace {

// A path "element:interface" split at its first ':'; without one it is all element part.
std::pair<std::u16string_view, std::u16string_view> SplitPath(std::u16string_view path) {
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
    if (element == nullptr) {
        return E_POINTER;
    }
    *element = nullptr;
    if (index < 1 || static_cast<size_t>(index) > elements_.size()) {
        return E_INVALIDARG;
    }
    return elements_[static_cast<size_t>(index) - 1]->QueryInterface(IID_IVCDPropertyElement,
                                                                     reinterpret_cast<void**>(element));
}

HRESULT CVCDPropertyElements::Count(LONG* count) {
    if (count == nullptr) {
        return E_POINTER;
    }
    *count = EnumCount();
    return S_OK;
}

CVCDPropertyElementImpl* CVCDPropertyElements::FindElementText(std::u16string_view text) const {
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
    if (SUCCEEDED(hr)) {
        item->vt = VT_DISPATCH;
        item->pdispVal = element;
    }
    return hr;
}

void* CVCDPropertyElements::FindFace(REFIID iid) {
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IVCDPropertyElements) {
        return static_cast<IVCDPropertyElements*>(this);
    }
    return nullptr;
}

} // namespace tarnbase
