// The host's service objects: item registry, item target, device context, log target.
#pragma once

#include <string>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/mirolib/host_services.h"
#include "platform/streamclass/filter_interfaces.h"

namespace Mirolib {

// One RegisterItem call as the host received it.
struct Registration {
    GUID itemId;
    bool hasName; // the plug-in passed a name (it may pass null)
    std::u16string name;
    GUID itemIdAgain;
    CreateItemCallbackFn callback;
    int32_t rank;
};

class HostItemRegistry final : public ComObject<IItemRegistry> {
public:
    HRESULT RegisterItem(REFGUID itemId, LPCOLESTR name, REFGUID itemIdAgain, CreateItemCallbackFn callback,
                         int32_t rank) override;
    const std::vector<Registration>& Registrations() const { return registrations_; }

private:
    void* FindFace(REFIID iid) override;
    std::vector<Registration> registrations_; // in the order received
};

class HostItemTarget final : public ComObject<IItemTarget> {
public:
    HRESULT Count(LONG* count) override;
    HRESULT Item(LONG index, IVCDPropertyItem** item) override;
    HRESULT FindItem(REFGUID itemId, IVCDPropertyItem** item) override;
    HRESULT RemoveItem(REFGUID itemId) override;
    HRESULT Clear() override;
    HRESULT BeginUpdate() override;
    HRESULT EndUpdate() override;
    HRESULT AddItem(IVCDPropertyItem* item) override;

private:
    void* FindFace(REFIID iid) override;
    std::vector<ComPtr<IVCDPropertyItem>> items_; // in the order added
    int updateDepth_ = 0;
};

// Hands out the capture filter's IKsPropertySet it was given (null: the device has none).
class HostDeviceContext final : public ComObject<IDeviceContext> {
public:
    explicit HostDeviceContext(IKsPropertySet* filter) : filter_(filter) {}
    HRESULT GetDeviceInterface(REFIID iid, void** object) override;

private:
    void* FindFace(REFIID iid) override;
    ComPtr<IKsPropertySet> filter_;
};

class HostLogTarget final : public ComObject<ILogTarget> {
public:
    HRESULT Log(LONG level, LPCOLESTR text) override;
    size_t MessageCount() const { return messages_.size(); }

private:
    void* FindFace(REFIID iid) override;
    std::vector<std::u16string> messages_;
};

} // namespace Mirolib
