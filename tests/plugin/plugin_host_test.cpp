// The real libm4r_cam.so loaded by the host stand-in through dlopen.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/mirolib/plugin_host.h"

namespace {

using namespace Mirolib;
using namespace zeldcam::ids;

// A capture filter of another driver: it has no properties; counts what the plug-in asks of it.
class SilentFilter final : public ComObject<IKsPropertySet> {
public:
    // Every method counts the request and answers E_NOTIMPL, so each property request the plug-in
    // sends is both visible in calls and refused.
    HRESULT Set(REFGUID, DWORD, void*, DWORD, void*, DWORD) override { return ++calls, E_NOTIMPL; }
    HRESULT Get(REFGUID, DWORD, void*, DWORD, void*, DWORD, DWORD*) override { return ++calls, E_NOTIMPL; }
    HRESULT QuerySupported(REFGUID, DWORD, DWORD*) override { return ++calls, E_NOTIMPL; }
    int calls = 0;

private:
    // Only IUnknown and IKsPropertySet are offered; a query for any other interface gets null.
    void* FindFace(REFIID iid) override {
        return iid == IID_IUnknown || iid == IID_IKsPropertySet ? static_cast<IKsPropertySet*>(this)
                                                                : nullptr;
    }
};

using GetAdapterModuleRepFn = IDShowModuleRep* (*)();

class Plugin : public ::testing::Test {
protected:
    void Load(PluginHost& host) { ASSERT_EQ(host.Load(M4R_CAM_PATH), S_OK) << host.LastError(); }
    IDShowFactoryImpl* FactoryOf(IDShowModuleRep* module) {
        // The factory is reached through QueryLocalObject with its implementation identifier and
        // cast to that implementation type.
        return static_cast<IDShowFactoryImpl*>(module->QueryLocalObject(IID_IDShowFactoryImpl, nullptr));
    }
};

TEST_F(Plugin, RegistersExposureThenGainRankedByTheFileVersion) {
    PluginHost host;
    Load(host);
    const auto& registered = host.Registrations();
    // Loading alone registers exactly two items, in a fixed order: Exposure first, then Gain.
    ASSERT_EQ(registered.size(), 2u);
    // Version 3.2.0.1385 gives the rank base 0x32000569.
    EXPECT_EQ(registered[0].itemId, VCDID_Exposure);
    EXPECT_EQ(registered[0].itemIdAgain, VCDID_Exposure);
    EXPECT_TRUE(registered[0].hasName);
    EXPECT_EQ(registered[0].name, u"Exposure");
    // Exposure's rank is the base plus 3 and Gain's is the base plus 2, so Exposure ranks higher.
    EXPECT_EQ(registered[0].rank, 0x3200056C);
    EXPECT_EQ(registered[1].itemId, VCDID_Gain);
    // Gain is registered without a name, while Exposure carries one.
    EXPECT_FALSE(registered[1].hasName);
    EXPECT_EQ(registered[1].rank, 0x3200056B);

    // A second rank query registers nothing again.
    const GUID object = IID_IVCDPropertyItem;
    // A later rank query returns 0, and the registration list stays at two.
    EXPECT_EQ(FactoryOf(host.Module())->getObjectRank(&object), 0);
    EXPECT_EQ(host.Registrations().size(), 2u);

    // The export answers the same module every time.
    void* library = dlopen(M4R_CAM_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto entry = reinterpret_cast<GetAdapterModuleRepFn>(dlsym(library, "getAdapterModuleRep"));
    ASSERT_NE(entry, nullptr);
    // The exported entry returns the very module pointer the host holds, and repeated calls return
    // the same pointer.
    EXPECT_EQ(entry(), host.Module());
    EXPECT_EQ(entry(), entry());
    // Nothing else is exported: not even the base library's functions.
    EXPECT_EQ(dlsym(library, "_ZN8tarnbase15LiveObjectCountEv"), nullptr);
    EXPECT_EQ(dlsym(library, "_ZN10VCDAdapter18CreateItemCallbackERK4GUIDP8IUnknownPN7Mirolib11IItemTargetE"),
              nullptr);
    dlclose(library);
}

TEST_F(Plugin, DevicesOfAnotherDriverGetNoItems) {
    PluginHost host;
    Load(host);
    auto filter = ComPtr<SilentFilter>::Attach(new SilentFilter);
    const OpenedDevice device = host.OpenDevice(filter.Get());
    // There is one callback result per registered item; both are false because this filter lacks
    // the driver's record.
    EXPECT_EQ(device.callbackResults, (std::vector<bool>{false, false}));
    LONG count = -1;
    device.items->Count(&count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(filter->calls, 2) << "each item asks once whether the driver's record is there, and no more";
    // Nothing the plug-in made is left alive: only its factory.
    EXPECT_TRUE(host.Module()->CanUnload());
}

TEST_F(Plugin, ShutsDownOnceAndUnloads) {
    PluginHost host;
    Load(host);
    IDShowModuleRep* module = host.Module();
    // After loading, the module is parented to the host's root, which has exactly one child.
    EXPECT_EQ(module->GetParent(), &host.Root());
    EXPECT_EQ(host.Root().ChildCount(), 1u);
    ModuleVersion version{};
    module->GetVersion(&version);
    EXPECT_EQ(version.major, 3u);
    EXPECT_EQ(version.minor, 2u);

    // Shutdown detaches the module from the root; a repeated call still returns true.
    EXPECT_TRUE(module->Shutdown(false));
    EXPECT_EQ(module->GetParent(), nullptr);
    EXPECT_EQ(host.Root().ChildCount(), 0u);
    EXPECT_TRUE(module->Shutdown(false)); // the second one does nothing
    EXPECT_TRUE(host.Unload(false));
    EXPECT_EQ(host.Module(), nullptr);
    // The library must be unmapped once the host unloads it.
    EXPECT_EQ(dlopen(M4R_CAM_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stayed loaded";
}

TEST_F(Plugin, WithoutAnItemRegistryNothingIsRegistered) {
    // With no item registry on offer, nothing is registered, and OpenDevice runs no item
    // callbacks, even with a null filter.
    PluginHost host(HostOptions{.offerItemRegistry = false});
    Load(host);
    EXPECT_TRUE(host.Registrations().empty());
    const OpenedDevice device = host.OpenDevice(nullptr);
    EXPECT_TRUE(device.callbackResults.empty());
    EXPECT_TRUE(host.Unload(false));
}

} // namespace
