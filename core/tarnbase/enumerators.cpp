/*
 * CEnumHelperBase walks any IEnumSource with a 1-based cursor. It holds a reference to the
 * source's owner so the raw source pointer stays valid. Next, Skip and Reset move the cursor, and
 * Clone copies it into a new enumerator over the same source. The count is read again on every
 * call, so a list that changes size is seen.
 */
#include "core/tarnbase/enumerators.h"

#include <new>

namespace tarnbase {

CEnumHelperBase::CEnumHelperBase(IEnumSource* source, uint64_t cursor)
    : owner_(source->EnumOwner()), source_(source), cursor_(cursor) {}

HRESULT CEnumHelperBase::Create(IEnumSource* source, IUnknown** enumerator) {
    if (enumerator == nullptr) {
        return E_POINTER;
    }
    // Allocation failure is reported as E_OUTOFMEMORY rather than thrown.
    auto* created = new (std::nothrow) CEnumHelperBase(source, 1);
    *enumerator = created ? static_cast<IEnumVARIANT*>(created) : nullptr;
    return created ? S_OK : E_OUTOFMEMORY;
}

HRESULT CEnumHelperBase::Next(ULONG count, VARIANT* items, ULONG* fetched) {
    if (items == nullptr && count != 0) {
        return E_POINTER;
    }
    // Every output slot starts empty, so any entries Next does not fill stay empty.
    for (ULONG i = 0; i < count; ++i) {
        VariantInit(&items[i]);
    }
    ULONG delivered = 0;
    const auto total = static_cast<uint64_t>(source_->EnumCount());
    // With 3 entries, cursor 2 and count 5: positions 2 and 3 are delivered, the cursor ends at 4,
    // fetched is 2 and the result is S_FALSE. A failing EnumItem also stops the loop.
    while (delivered < count && cursor_ <= total) {
        if (FAILED(source_->EnumItem(static_cast<LONG>(cursor_), &items[delivered]))) {
            break;
        }
        ++delivered;
        ++cursor_;
    }
    if (fetched != nullptr) {
        *fetched = delivered;
    }
    return delivered < count ? S_FALSE : S_OK;
}

HRESULT CEnumHelperBase::Skip(ULONG count) {
    const auto total = static_cast<uint64_t>(source_->EnumCount());
    // With 3 entries and cursor 1, Skip(5) takes the cursor to 6, clamps it to 4 and returns
    // S_FALSE.
    cursor_ += count;
    if (cursor_ > total) {
        cursor_ = total + 1;
        return S_FALSE;
    }
    return S_OK;
}

HRESULT CEnumHelperBase::Reset() {
    cursor_ = 1;
    return S_OK;
}

HRESULT CEnumHelperBase::Clone(IEnumVARIANT** copy) {
    if (copy == nullptr) {
        return E_POINTER;
    }
    // The clone starts at this enumerator's position, and its constructor takes its own reference
    // to the owner.
    auto* created = new (std::nothrow) CEnumHelperBase(source_, cursor_);
    *copy = created;
    return created ? S_OK : E_OUTOFMEMORY;
}

void* CEnumHelperBase::FindFace(REFIID iid) {
    return iid == IID_IUnknown || iid == IID_IEnumVARIANT ? static_cast<IEnumVARIANT*>(this) : nullptr;
}

} // namespace tarnbase
