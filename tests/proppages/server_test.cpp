// The page server's exports: class objects, the factory, unloading, and registration.
#include <climits>
#include <cstdlib>

#include "include/zeldcam/identifiers.h"
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/guid_text.h"
#include "platform/kernel/clock.h"
#include "platform/registry/registry_store.h"
#include "platform/registry/win32_registry.h"
#include "platform/win32/last_error.h"
#include "platform/win32/module.h"
#include "platform/win32/utf8.h"
#include "proppages/unload_grace.h"
#include "tests/proppages/page_host.h"

namespace pages_test {
namespace {

using namespace zeldcam::ids;

// A class id that matches none of the three page classes.
constexpr GUID kUnknownClass{0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

TEST_F(PageHost, ClassObjectsAreHandedOutOnlyForThePageClassesAndTheFactoryInterfaces) {
    const struct {
        const GUID* clsid;
        const GUID* iid;
        HRESULT expected;
    } cases[] = {
        {&CLSID_OrvexVideoControl, &IID_IClassFactory, S_OK},
        {&CLSID_OrvexAdvancedSettings, &IID_IUnknown, S_OK},
        {&CLSID_OrvexAutoShutter, &IID_IClassFactory, S_OK},
        {&kUnknownClass, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        // The interface is checked before the class is looked up.
        {&CLSID_OrvexVideoControl, &IID_IPropertyPage, E_NOINTERFACE},
        {&kUnknownClass, &IID_IPropertyPage, E_NOINTERFACE},
    };
    // The out pointer must come back set exactly when the call succeeds, and each class object
    // handed out is released so it does not keep the server in use.
    for (const auto& c : cases) {
        void* object = nullptr;
        EXPECT_EQ(server->GetClassObject(*c.clsid, *c.iid, &object), c.expected);
        EXPECT_EQ(object != nullptr, c.expected == S_OK);
        if (object)
            static_cast<IUnknown*>(object)->Release();
    }
    // A null out pointer is refused with E_POINTER even for a valid class and interface.
    EXPECT_EQ(server->GetClassObject(CLSID_OrvexVideoControl, IID_IClassFactory, nullptr), E_POINTER);
}

TEST_F(PageHost, FactoryRefusesAggregationForAnythingButIUnknownAndCreatesNothing) {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(server->GetClassObject(CLSID_OrvexVideoControl, IID_IClassFactory,
                                     reinterpret_cast<void**>(factory.Out())),
              S_OK);
    ScriptedFilter* outer = ScriptedFilter::Create(); // any object can stand as the outer one
    // A non-null start value shows that a refused creation clears the out pointer rather than
    // leaving it untouched.
    void* object = reinterpret_cast<void*>(1);
    // With an outer object, asking for IID_IPropertyPage is refused: aggregation is allowed only
    // when IUnknown is asked for.
    EXPECT_EQ(factory->CreateInstance(static_cast<IKsPropertySet*>(outer), IID_IPropertyPage, &object),
              E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPropertyPage, nullptr), E_POINTER);
    // Without an outer object, an interface the page lacks is still refused.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IKsPropertySet, &object), E_NOINTERFACE);
    factory.Reset();
    outer->Release();
    EXPECT_EQ(server->CanUnloadOnceGracePassed(), S_OK) << "a refused creation left an object behind";
}

TEST_F(PageHost, TheLibraryMayUnloadOnlyOnceEveryPageFactoryAndLockIsGone) {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(server->GetClassObject(CLSID_OrvexAutoShutter, IID_IClassFactory,
                                     reinterpret_cast<void**>(factory.Out())),
              S_OK);
    // A class object alone keeps the library in use.
    EXPECT_EQ(server->CanUnloadNow(), S_FALSE);
    ComPtr<IPropertyPage> created;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPropertyPage, reinterpret_cast<void**>(created.Out())),
              S_OK);
    // The lock is taken before the factory goes, so once the page is released below, the lock
    // alone holds the server.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    factory.Reset();
    EXPECT_EQ(server->CanUnloadNow(), S_FALSE) << "a page is alive";
    created.Reset();
    EXPECT_EQ(server->CanUnloadNow(), S_FALSE) << "the server is locked";
    // A fresh class object is needed to undo the lock, since the first one was released; the lock
    // count does not belong to one factory.
    ASSERT_EQ(server->GetClassObject(CLSID_OrvexAutoShutter, IID_IClassFactory,
                                     reinterpret_cast<void**>(factory.Out())),
              S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    factory.Reset();
    // Unlocking and releasing the last factory leaves nothing alive; the grace-period variant
    // waits out the period that the last release started.
    EXPECT_EQ(server->CanUnloadOnceGracePassed(), S_OK);
}

TEST_F(PageHost, TheLibraryStaysForAGracePeriodAfterItsLastObjectWent) {
    // The clock is frozen so that time passes only through the explicit advances below.
    kclock::Freeze();
    // Whether the last object was a page or a factory, the thread releasing it may still be on
    // its way out of the library's code.
    for (const bool page : {true, false}) {
        SCOPED_TRACE(page ? "page" : "factory");
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(server->GetClassObject(CLSID_OrvexVideoControl, IID_IClassFactory,
                                         reinterpret_cast<void**>(factory.Out())),
                  S_OK);
        ComPtr<IPropertyPage> created;
        if (page) {
            EXPECT_EQ(
                factory->CreateInstance(nullptr, IID_IPropertyPage, reinterpret_cast<void**>(created.Out())),
                S_OK);
        }
        factory.Reset();
        created.Reset();
        EXPECT_EQ(server->CanUnloadNow(), S_FALSE) << "right after the last release";
        // One tick short of the grace period still answers S_FALSE and the next tick gives S_OK,
        // so the boundary is exact.
        kclock::Advance(kUnloadGracePeriod - 1);
        EXPECT_EQ(server->CanUnloadNow(), S_FALSE);
        kclock::Advance(1);
        EXPECT_EQ(server->CanUnloadNow(), S_OK);
    }
    // A class object asked for between two questions starts the period again, even when it is gone
    // by the second.
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(server->GetClassObject(CLSID_OrvexAutoShutter, IID_IClassFactory,
                                     reinterpret_cast<void**>(factory.Out())),
              S_OK);
    factory.Reset();
    // The factory is already gone, yet the library must wait out a new period that starts from its
    // release.
    EXPECT_EQ(server->CanUnloadNow(), S_FALSE);
}

// A key's default or named text value.
std::u16string TextOf(const std::u16string& path, const char16_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return u"(missing)";
    char16_t text[512] = {};
    // One character less than the buffer is offered, so the array's last element stays zero and
    // the text is terminated even if the value fills the rest.
    DWORD bytes = sizeof text - sizeof(char16_t);
    const LSTATUS status =
        RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &bytes);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? std::u16string(text) : u"(no value)";
}

bool KeyExists(const std::u16string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

std::u16string ClassKey(const GUID& clsid) {
    return u"CLSID\\" + GuidToText(clsid);
}

TEST_F(PageHost, RegistrationWritesEachClassKeyAndUnregistrationRemovesItWithEverythingBelow) {
    char resolved[PATH_MAX] = {};
    // The InprocServer32 value is compared against the library's absolute path, so the build's
    // path is resolved first.
    ASSERT_NE(realpath(ORVEXPROP_PATH, resolved), nullptr);
    const std::u16string path = Utf8ToUtf16(resolved);
    const struct {
        const GUID* clsid;
        std::u16string name;
    } classes[] = {{&CLSID_OrvexVideoControl, u"Orvex Video Control"},
                   {&CLSID_OrvexAdvancedSettings, u"Orvex Advanced Settings"},
                   {&CLSID_OrvexAutoShutter, u"Orvex Auto Shutter"}};

    ASSERT_EQ(server->Register(), S_OK);
    for (const auto& c : classes) {
        EXPECT_EQ(TextOf(ClassKey(*c.clsid), nullptr), c.name);
        EXPECT_EQ(TextOf(ClassKey(*c.clsid) + u"\\InprocServer32", nullptr), path);
        EXPECT_EQ(TextOf(ClassKey(*c.clsid) + u"\\InprocServer32", u"ThreadingModel"), u"Both");
    }
    // Something else hung keys below one class: they go with it.
    HKEY extra = nullptr;
    // Keys created two levels deep under one class's key check that unregistration removes a class
    // key together with its whole subtree.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT,
                              (ClassKey(CLSID_OrvexAutoShutter) + u"\\Other\\Deeper").c_str(), 0, nullptr, 0,
                              KEY_WRITE, nullptr, &extra, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(extra);

    ASSERT_EQ(server->Unregister(), S_OK);
    for (const auto& c : classes)
        EXPECT_FALSE(KeyExists(ClassKey(*c.clsid)));
    EXPECT_TRUE(KeyExists(u"CLSID")) << "only the classes' own keys go";
    EXPECT_EQ(server->Unregister(), S_OK) << "missing keys are no error";
}

TEST_F(PageHost, RegistrationRefusesALibraryWithoutAFileNameAndWritesNothing) {
    // An empty file name from the module, with no error code set, must still make registration
    // fail.
    OverrideModuleFileName(server->Module(), "");
    SetLastError(ERROR_SUCCESS); // what a loader that answers "no name" leaves behind
    const HRESULT result = server->Register();
    // The real name is restored before the expectations, so a failure here cannot change later
    // tests.
    OverrideModuleFileName(server->Module(), std::nullopt);
    EXPECT_TRUE(FAILED(result)) << std::hex << result;
    for (const GUID* clsid :
         {&CLSID_OrvexVideoControl, &CLSID_OrvexAdvancedSettings, &CLSID_OrvexAutoShutter})
        EXPECT_FALSE(KeyExists(ClassKey(*clsid)));
}

TEST_F(PageHost, RegistrationReportsARegistryThatCannotBeWritten) {
    // Closing the registry store leaves registration nothing to write to; the test expects that
    // I/O failure mapped into an HRESULT.
    registry::CloseStore();
    const HRESULT result = server->Register();
    EXPECT_TRUE(FAILED(result));
    EXPECT_EQ(result, HRESULT_FROM_WIN32(ERROR_REGISTRY_IO_FAILED));
    // The in-memory store is opened again so that later tests have a registry.
    registry::OpenInMemoryStore();
}

} // namespace
} // namespace pages_test
