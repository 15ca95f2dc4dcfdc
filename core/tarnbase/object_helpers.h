// Small helpers shared by the library's objects.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/hresult.h"

namespace tarnbase {

// A new system string with the text into *out: E_POINTER for a null out pointer,
// E_OUTOFMEMORY when the string cannot be made.
inline HRESULT NewSystemString(std::u16string_view text, BSTR* out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Writes a result through the caller's out pointer: E_POINTER when there is none.
template <class T, class V> HRESULT WriteOut(T* out, V&& value) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = std::forward<V>(value);
    return S_OK;
}

// Entry `index` (counted from 1) of a collection, queried for `iid`: E_INVALIDARG outside 1..size.
template <class Entry, class Interface>
HRESULT CollectionItem(const std::vector<ComPtr<Entry>>& entries, LONG index, REFIID iid, Interface** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    if (index < 1 || static_cast<size_t>(index) > entries.size()) {
        return E_INVALIDARG;
    }
    return entries[static_cast<size_t>(index) - 1]->QueryInterface(iid, reinterpret_cast<void**>(out));
}

} // namespace tarnbase
