// Services the host offers a plug-in through its module tree and per device.
#pragma once

#include "include/zeldcam/identifiers.h"
#include "platform/mirolib/module_tree.h"
#include "platform/mirolib/vcd_property.h"

namespace Mirolib {

using zeldcam::ids::IID_IItemRegistry;
using zeldcam::ids::IID_IItemTarget;
using zeldcam::ids::IID_ILogTarget;

struct IItemTarget;

// Called by the host for each device it opens and each registered item; true when the item
// was handed to the target.
using CreateItemCallbackFn = bool (*)(REFGUID itemId, IUnknown* deviceContext, IItemTarget* target);

struct IItemRegistry : IUnknown {
    // `name` may be null. The host keeps the callback and calls it per device with `itemId`.
    virtual HRESULT RegisterItem(REFGUID itemId, LPCOLESTR name, REFGUID itemIdAgain,
                                 CreateItemCallbackFn callback,
                                 int32_t rank) = 0; // 3

protected:
    ~IItemRegistry() = default;
};

// The device an item is being built for; answered by QueryInterface(IID_DeviceContext).
struct IDeviceContext : IUnknown {
    // An interface of the device's capture filter (e.g. IID_IKsPropertySet), reference added.
    virtual HRESULT GetDeviceInterface(REFIID iid, void** object) = 0; // 3

protected:
    ~IDeviceContext() = default;
};

// Collects the items built for one device.
struct IItemTarget : IUnknown {
    virtual HRESULT Count(LONG* count) = 0;                                // 3
    virtual HRESULT Item(LONG index, IVCDPropertyItem** item) = 0;         // 4 (1-based)
    virtual HRESULT FindItem(REFGUID itemId, IVCDPropertyItem** item) = 0; // 5
    virtual HRESULT RemoveItem(REFGUID itemId) = 0;                        // 6
    virtual HRESULT Clear() = 0;                                           // 7
    // Bracket a batch of changes so the host announces them once.
    virtual HRESULT BeginUpdate() = 0; // 8
    virtual HRESULT EndUpdate() = 0;   // 9
    // Takes a reference to the finished item.
    virtual HRESULT AddItem(IVCDPropertyItem* item) = 0; // 10

protected:
    ~IItemTarget() = default;
};

struct ILogTarget : IUnknown {
    virtual HRESULT Log(LONG level, LPCOLESTR text) = 0; // 3

protected:
    ~ILogTarget() = default;
};

} // namespace Mirolib
