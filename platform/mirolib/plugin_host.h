// The host imaging library as a plug-in sees it: loads the plug-in library, hangs its module
// into the tree, lets it register its items, builds the items for each device it opens, and
// shuts the plug-in down again.
#pragma once

#include <string>
#include <vector>

#include "platform/mirolib/host_module.h"
#include "platform/mirolib/host_objects.h"

namespace Mirolib {

// What the host offers; the switches let a test take a service away.
struct HostOptions {
    bool offerItemRegistry = true;
    bool offerTypeInfo = true;
    bool offerLogTarget = true;
};

// What opening one device produced.
struct OpenedDevice {
    ComPtr<HostItemTarget> items;      // the items the plug-in added
    std::vector<bool> callbackResults; // one per registration, in registration order
};

class PluginHost {
public:
    explicit PluginHost(HostOptions options = {});
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // Loads the library, fetches its module with its single export, attaches it and asks its
    // factory for a rank once (which makes it register its items). S_OK or a failure with
    // LastError() saying why.
    HRESULT Load(const std::string& libraryPath);
    // Calls every registration's callback for one device whose capture filter is `filter`.
    OpenedDevice OpenDevice(IKsPropertySet* filter);
    // Shuts the module down (force as given); when it agrees, releases it and unloads the
    // library. Answers what Shutdown answered.
    bool Unload(bool force);

    IDShowModuleRep* Module() const { return module_.Get(); }
    HostModule& Root() { return *root_.Get(); }
    const std::vector<Registration>& Registrations() const { return registry_->Registrations(); }
    const std::string& LastError() const { return lastError_; }

private:
    ComPtr<HostModule> root_;
    ComPtr<HostItemRegistry> registry_;
    ComPtr<HostLogTarget> log_;
    ComPtr<HostFactory> factory_;
    ComPtr<IDShowModuleRep> module_; // the plug-in's module, one reference of the host
    void* library_ = nullptr;        // dlopen handle
    std::string lastError_;
};

} // namespace Mirolib
