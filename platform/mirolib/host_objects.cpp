/*
 * Implements the host's service objects that plug-ins reach through the module tree. The registry
 * records each RegisterItem call in order, the item target keeps the property items built for one
 * device in a vector, the device context forwards interface requests to the capture filter, and
 * the log target keeps every message text. Each answers QueryInterface only for IUnknown and its
 * own interface.
 */
#include "platform/mirolib/host_objects.h"

namespace Mirolib {

HRESULT HostItemRegistry::RegisterItem(REFGUID itemId, LPCOLESTR name, REFGUID itemIdAgain,
                                       CreateItemCallbackFn callback, int32_t rank) {
    if (callback == nullptr) {
        return E_POINTER;
    }
    // A null name is stored as an empty string with hasName false, so a null name and an empty one
    // stay apart.
    registrations_.push_back({itemId, name != nullptr, name ? name : u"", itemIdAgain, callback, rank});
    return S_OK;
}

void* HostItemRegistry::FindFace(REFIID iid) {
    return iid == IID_IUnknown || iid == IID_IItemRegistry ? static_cast<IItemRegistry*>(this) : nullptr;
}

HRESULT HostItemTarget::Count(LONG* count) {
    if (count == nullptr) {
        return E_POINTER;
    }
    *count = static_cast<LONG>(items_.size());
    return S_OK;
}

HRESULT HostItemTarget::Item(LONG index, IVCDPropertyItem** item) {
    if (item == nullptr) {
        return E_POINTER;
    }
    *item = nullptr;
    // Indexes are 1-based: index 1 reads items_[0], and 0 or anything above the count gives
    // E_INVALIDARG.
    if (index < 1 || static_cast<size_t>(index) > items_.size()) {
        return E_INVALIDARG;
    }
    *item = items_[static_cast<size_t>(index) - 1].Copy();
    return S_OK;
}

HRESULT HostItemTarget::FindItem(REFGUID itemId, IVCDPropertyItem** item) {
    if (item == nullptr) {
        return E_POINTER;
    }
    *item = nullptr;
    for (const auto& candidate : items_) {
        GUID id{};
        // An item whose Id call fails is skipped; the first match in order of adding is returned,
        // or S_FALSE when none matches.
        if (SUCCEEDED(candidate->Id(&id)) && id == itemId) {
            *item = candidate.Copy();
            return S_OK;
        }
    }
    return S_FALSE;
}

HRESULT HostItemTarget::RemoveItem(REFGUID itemId) {
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        GUID id{};
        if (SUCCEEDED((*it)->Id(&id)) && id == itemId) {
            // Only the first matching item goes; returning at once also avoids using the iterator
            // that erase invalidated.
            items_.erase(it);
            return S_OK;
        }
    }
    return S_FALSE;
}

HRESULT HostItemTarget::Clear() {
    items_.clear();
    return S_OK;
}

HRESULT HostItemTarget::BeginUpdate() {
    ++updateDepth_;
    return S_OK;
}

HRESULT HostItemTarget::EndUpdate() {
    // An EndUpdate without a matching BeginUpdate is refused, so the depth never goes below zero.
    if (updateDepth_ == 0) {
        return E_UNEXPECTED;
    }
    --updateDepth_;
    return S_OK;
}

HRESULT HostItemTarget::AddItem(IVCDPropertyItem* item) {
    if (item == nullptr) {
        return E_POINTER;
    }
    items_.emplace_back(item);
    return S_OK;
}

void* HostItemTarget::FindFace(REFIID iid) {
    return iid == IID_IUnknown || iid == IID_IItemTarget ? static_cast<IItemTarget*>(this) : nullptr;
}

HRESULT HostDeviceContext::GetDeviceInterface(REFIID iid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (!filter_) {
        return E_NOINTERFACE;
    }
    return filter_->QueryInterface(iid, object);
}

void* HostDeviceContext::FindFace(REFIID iid) {
    return iid == IID_IUnknown || iid == IID_DeviceContext ? static_cast<IDeviceContext*>(this) : nullptr;
}

HRESULT HostLogTarget::Log(LONG /*level*/, LPCOLESTR text) {
    // The level is ignored, and null text is kept as an empty string.
    messages_.emplace_back(text ? text : u"");
    return S_OK;
}

void* HostLogTarget::FindFace(REFIID iid) {
    return iid == IID_IUnknown || iid == IID_ILogTarget ? static_cast<ILogTarget*>(this) : nullptr;
}

} // namespace Mirolib
