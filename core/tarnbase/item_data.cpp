/*
 * Gives every item data object its COM reference count and the base answers of the contract.
 * Values are enabled and writable, Update does nothing, and text is not custom. Every value
 * operation answers E_NOTIMPL until a concrete item data overrides it. The count starts at one for
 * the creator, and the last Release destroys the object through DeleteThis.
 */
#include "core/tarnbase/item_data.h"

#include "core/tarnbase/object_helpers.h"

namespace VCDAdapterHelper {

HRESULT CVCDItemDataBase::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    // Only IUnknown is answered here; interface objects call the item data through its C++ type,
    // not through QueryInterface.
    if (iid == IID_IUnknown) {
        *object = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CVCDItemDataBase::AddRef() {
    return refs_.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG CVCDItemDataBase::Release() {
    // fetch_sub returns the old count, so going from 1 leaves 0. Acquire-release ordering makes
    // earlier writes by other holders visible before DeleteThis runs.
    const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        DeleteThis();
    }
    return left;
}

HRESULT CVCDItemDataBase::Update(DataId) {
    return S_OK;
}

HRESULT CVCDItemDataBase::IsEnabled(DataId, bool* enabled) {
    return tarnbase::WriteOut(enabled, true);
}

HRESULT CVCDItemDataBase::IsReadOnly(DataId, bool* readOnly) {
    return tarnbase::WriteOut(readOnly, false);
}

HRESULT CVCDItemDataBase::GetSwitch(DataId, bool*) {
    return E_NOTIMPL;
}
HRESULT CVCDItemDataBase::SetSwitch(DataId, bool) {
    return E_NOTIMPL;
}
HRESULT CVCDItemDataBase::GetRange(DataId, RangeInfo*) {
    return E_NOTIMPL;
}
HRESULT CVCDItemDataBase::GetValue(DataId, LONG*) {
    return E_NOTIMPL;
}
HRESULT CVCDItemDataBase::SetValue(DataId, LONG) {
    return E_NOTIMPL;
}
HRESULT CVCDItemDataBase::GetAbsRange(DataId, AbsRangeInfo*) {
    return E_NOTIMPL;
}
HRESULT CVCDItemDataBase::GetAbsValue(DataId, double*) {
    return E_NOTIMPL;
}
HRESULT CVCDItemDataBase::SetAbsValue(DataId, double) {
    return E_NOTIMPL;
}
HRESULT CVCDItemDataBase::GetUnit(DataId, BSTR*, LONG*) {
    return E_NOTIMPL;
}
HRESULT CVCDItemDataBase::Push(DataId) {
    return E_NOTIMPL;
}
HRESULT CVCDItemDataBase::GetStrings(DataId, std::vector<std::u16string>*) {
    return E_NOTIMPL;
}
HRESULT CVCDItemDataBase::GetHexExtra(DataId, LONGLONG*) {
    return E_NOTIMPL;
}
HRESULT CVCDItemDataBase::GetHexValue(DataId, LONGLONG*) {
    return E_NOTIMPL;
}
HRESULT CVCDItemDataBase::SetHexValue(DataId, LONGLONG) {
    return E_NOTIMPL;
}
// Because this answers false, interface objects use their kind's own text form and never reach the
// ToText or FromText below.
bool CVCDItemDataBase::HasCustomText(DataId) {
    return false;
}
HRESULT CVCDItemDataBase::ToText(DataId, std::u16string*) {
    return S_FALSE;
}
HRESULT CVCDItemDataBase::FromText(DataId, LPCOLESTR) {
    return S_FALSE;
}

} // namespace VCDAdapterHelper
