/*
 * CBSTRCollection keeps its texts in a vector and exposes them by 1-based position, both through
 * the collection interface and through a CEnumBSTR enumerator. At does the bounds check. Item and
 * EnumItem hand out a new string copy of the entry.
 */
#include "core/tarnbase/bstr_collection.h"

#include "core/tarnbase/object_helpers.h"

namespace tarnbase {

HRESULT CBSTRCollection::NewEnum(IUnknown** enumerator) {
    return CEnumBSTR::Create(this, enumerator);
}

const std::u16string* CBSTRCollection::At(LONG index) const {
    // With three entries, index 3 maps to strings_[2]; index 0, a negative index or 4 gives null.
    if (index < 1 || static_cast<size_t>(index) > strings_.size()) {
        return nullptr;
    }
    return &strings_[static_cast<size_t>(index) - 1];
}

HRESULT CBSTRCollection::Item(LONG index, BSTR* text) {
    if (text == nullptr) {
        return E_POINTER;
    }
    *text = nullptr;
    const std::u16string* entry = At(index);
    if (entry == nullptr) {
        return E_INVALIDARG;
    }
    return NewSystemString(*entry, text);
}

HRESULT CBSTRCollection::Count(LONG* count) {
    return WriteOut(count, EnumCount());
}

LONG CBSTRCollection::Find(std::u16string_view text) const {
    // Linear search; with duplicate texts the first position wins.
    for (size_t i = 0; i < strings_.size(); ++i) {
        if (strings_[i] == text) {
            return static_cast<LONG>(i + 1);
        }
    }
    return 0;
}

HRESULT CBSTRCollection::IndexOf(BSTR text, LONG* index) {
    if (index == nullptr) {
        return E_POINTER;
    }
    // A null BSTR is searched as empty text, so it matches an empty entry if there is one.
    const LONG found = Find(text ? std::u16string_view(text) : std::u16string_view());
    if (found == 0) {
        return E_INVALIDARG;
    }
    *index = found;
    return S_OK;
}

HRESULT CBSTRCollection::EnumItem(LONG position, VARIANT* item) {
    BSTR text = nullptr;
    const HRESULT hr = Item(position, &text);
    // The VARIANT is written only on success; the enumerator has already initialised it as empty.
    if (SUCCEEDED(hr)) {
        item->vt = VT_BSTR;
        item->bstrVal = text;
    }
    return hr;
}

void* CBSTRCollection::FindFace(REFIID iid) {
    // IUnknown and IDispatch resolve to the same face as the collection interface.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == Mirolib::IID_IBSTRCollection) {
        return static_cast<Mirolib::IBSTRCollection*>(this);
    }
    return nullptr;
}

} // namespace tarnbase
