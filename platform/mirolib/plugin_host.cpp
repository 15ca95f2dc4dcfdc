/*
 * Hosts a single plug-in library. The constructor builds the root module and publishes the host's
 * services on it. Load opens the library and attaches the module it returns under that root.
 * OpenDevice runs the callbacks held by the item registry, and Unload detaches the module and
 * closes the library. Load refuses while a library handle is held, so a second plug-in needs
 * Unload first.
 */
#include "platform/mirolib/plugin_host.h"

#include <dlfcn.h>

namespace Mirolib {
namespace {

// The plug-in's single export.
using GetAdapterModuleRepFn = IDShowModuleRep* (*)();
constexpr char kModuleExport[] = "getAdapterModuleRep";

// The object the host asks the factory to rank when it attaches a module.
constexpr GUID kRankedObject = zeldcam::ids::IID_IVCDPropertyItem;

} // namespace

PluginHost::PluginHost(HostOptions options)
    : root_(ComPtr<HostModule>::Attach(new HostModule)),
      registry_(ComPtr<HostItemRegistry>::Attach(new HostItemRegistry)),
      log_(ComPtr<HostLogTarget>::Attach(new HostLogTarget)),
      factory_(ComPtr<HostFactory>::Attach(new HostFactory(options.offerTypeInfo))) {
    // The registry and the log target are published only when the options ask for them. The
    // factory below is always published, so a plug-in finds it even in a test that withholds the
    // other services.
    if (options.offerItemRegistry) {
        root_->AddLocalObject(SID_ItemRegistry, static_cast<IItemRegistry*>(registry_.Get()));
    }
    if (options.offerLogTarget) {
        root_->AddLocalObject(SID_LogTarget, static_cast<ILogTarget*>(log_.Get()));
    }
    root_->AddLocalObject(IID_IDShowFactoryImpl, static_cast<IDShowFactoryImpl*>(factory_.Get()));
}

PluginHost::~PluginHost() {
    // If Shutdown refuses even when forced, Unload returns early and the library stays open.
    Unload(true);
}

HRESULT PluginHost::Load(const std::string& libraryPath) {
    if (library_ != nullptr) {
        lastError_ = "a library is already loaded";
        return E_UNEXPECTED;
    }
    // RTLD_NOW resolves every symbol at once, so a library with unresolved references fails here
    // rather than later in a call. RTLD_LOCAL keeps its symbols from resolving references of
    // libraries loaded afterwards.
    library_ = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
        const char* error = dlerror();
        lastError_ = error ? error : "dlopen failed";
        return E_FAIL;
    }
    auto entry = reinterpret_cast<GetAdapterModuleRepFn>(dlsym(library_, kModuleExport));
    IDShowModuleRep* module = entry ? entry() : nullptr;
    if (module == nullptr) {
        lastError_ = entry ? "the library answered no module" : "the library lacks getAdapterModuleRep";
        // Closing here keeps library_ null after a failed Load, so the next Load is not refused
        // and Unload has nothing to close.
        dlclose(library_);
        library_ = nullptr;
        return E_FAIL;
    }
    module_ = ComPtr<IDShowModuleRep>(module);
    root_->AttachChild(module);

    ComPtr<IDShowFactoryImpl> factory;
    // A module without a factory, or one that does not answer the interface, is not an error: Load
    // still returns S_OK, only without the ranking call.
    if (IUnknown* local = module->QueryLocalObject(IID_IDShowFactoryImpl, root_.Get())) {
        local->QueryInterface(IID_IDShowFactoryImpl, reinterpret_cast<void**>(factory.Out()));
    }
    if (factory) {
        factory->getObjectRank(&kRankedObject);
    }
    lastError_.clear();
    return S_OK;
}

OpenedDevice PluginHost::OpenDevice(IKsPropertySet* filter) {
    OpenedDevice opened{ComPtr<HostItemTarget>::Attach(new HostItemTarget), {}};
    auto context = ComPtr<HostDeviceContext>::Attach(new HostDeviceContext(filter));
    // The registrations are copied: a callback may not register more, but it may not assume
    // the host's list stays put either.
    const std::vector<Registration> registrations = registry_->Registrations();
    for (const auto& registration : registrations) {
        opened.callbackResults.push_back(registration.callback(
            registration.itemId, static_cast<IDeviceContext*>(context.Get()), opened.items.Get()));
    }
    return opened;
}

bool PluginHost::Unload(bool force) {
    if (!module_) {
        return true;
    }
    if (!module_->Shutdown(force)) {
        return false;
    }
    // The module is detached and released before dlclose because its code lives in the library;
    // releasing it after unloading would run code that is no longer mapped.
    root_->ChildGone(module_.Get());
    module_.Reset();
    if (library_ != nullptr) {
        dlclose(library_);
        library_ = nullptr;
    }
    return true;
}

} // namespace Mirolib
