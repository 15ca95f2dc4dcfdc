// Small helpers shared by the library's objects.
#pragma once

#include <string_view>

#include "platform/com/bstr.h"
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

} // namespace tarnbase
