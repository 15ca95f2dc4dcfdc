// COM class activation: a class registered under HKEY_CLASSES_ROOT is created from its in-process
// server; each way a registration or a library can fail has its own result; a library is unloaded
// only when its DllCanUnloadNow agrees, also while other threads are activating.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/com/filter_mapper_ids.h"
#include "platform/com/guid_text.h"
#include "platform/registry/registry_store.h"
#include "platform/registry/win32_registry.h"
#include "platform/win32/utf16_text.h"
#include "tests/platform/test_com_server.h"

namespace {

// The path is registered for the missingLibrary class below, and the same text must then show up
// in CoActivationError, so one constant serves both places.
constexpr char kMissingLibrary[] = "/nonexistent/libNoSuchServer.so";
// A class the test server does not make.
constexpr CLSID kForeignClass{0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};

// The class's InprocServer32 key, created (as a registration routine creates it).
HKEY CreateServerKey(REFCLSID clsid) {
    // The activation code reads the server's path from the default value of this key, which sits
    // under the class's GUID text within HKEY_CLASSES_ROOT.
    const std::u16string path = u"CLSID\\" + GuidToText(clsid) + u"\\InprocServer32";
    HKEY key = nullptr;
    // EXPECT rather than ASSERT lets the helper still return. On failure the key stays nullptr, so
    // the expectations in SetDefault or RegCloseKey fail as well.
    EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    return key;
}

// A nullptr value name writes the key's default value. The key is closed here, so a caller must
// not use a key after passing it in.
void SetDefault(HKEY key, DWORD type, const void* data, DWORD size) {
    EXPECT_EQ(RegSetValueExW(key, nullptr, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

// Registers `clsid` with its server library at `path`, the path written in the ANSI code page.
void Register(REFCLSID clsid, const std::string& path) {
    const std::u16string wide = Utf8ToUtf16(path);
    // The size counts the terminating null. For example, "/a.so" is 5 UTF-16 units plus 1, times
    // 2, giving 12 bytes. An empty path gives 2 bytes, only the terminator, which is the "empty
    // path" case below.
    SetDefault(CreateServerKey(clsid), REG_SZ, wide.c_str(), DWORD((wide.size() + 1) * sizeof(char16_t)));
}

// Whether the loader holds the library, asked without loading it.
bool IsLoaded(const char* path) {
    // With RTLD_NOLOAD, dlopen returns a handle only for a library already resident and raises its
    // reference count. The dlclose below undoes that, so asking leaves the loader's count
    // unchanged.
    void* library = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (library)
        dlclose(library);
    return library != nullptr;
}

// The HRESULT comes back through hr so a caller can check it, and print CoActivationError, before
// touching the pointer.
ComPtr<ITestProbe> CreateProbe(HRESULT& hr) {
    ComPtr<ITestProbe> probe;
    hr = CoCreateInstance(CLSID_TestProbe, nullptr, CLSCTX_INPROC_SERVER, IID_ITestProbe,
                          reinterpret_cast<void**>(probe.Out()));
    return probe;
}

// One in-memory store per test with the test server registered; every library the test loaded
// that may go is unloaded at the end.
class Activation : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test starts from an empty store, so registrations made by one test never reach
        // another.
        registry::OpenInMemoryStore();
        Register(CLSID_TestProbe, TEST_COM_SERVER_PATH);
    }
    void TearDown() override {
        // The server stays loaded until unused libraries are freed. Calling this first makes
        // IsLoaded report only what a live object or a lock still holds.
        CoFreeUnusedLibraries();
        EXPECT_FALSE(IsLoaded(TEST_COM_SERVER_PATH)) << "a test left an object of the server alive";
        registry::CloseStore();
    }
};

TEST_F(Activation, ARegisteredClassIsCreatedFromItsServer) {
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // The S_FALSE call counts as an initialisation, but the rejected call with a non-null reserved
    // pointer below adds none. That leaves a count of two.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE) << "already initialised";
    int dummy = 0;
    EXPECT_EQ(CoInitializeEx(&dummy, COINIT_MULTITHREADED), E_INVALIDARG);

    HRESULT hr = E_FAIL;
    ComPtr<ITestProbe> probe = CreateProbe(hr);
    ASSERT_EQ(hr, S_OK) << CoActivationError();
    EXPECT_EQ(probe->Answer(), kProbeAnswer);

    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_TestProbe, CLSCTX_ALL, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(factory.Out())),
              S_OK);
    ComPtr<ITestProbe> second;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_ITestProbe, reinterpret_cast<void**>(second.Out())), S_OK);
    EXPECT_EQ(second->Answer(), kProbeAnswer);
    // The pointer starts non-null so the test can see that the failed call writes nullptr through
    // it.
    void* aggregated = &dummy;
    // Passing the first probe as the outer unknown asks for aggregation. The test server's factory
    // refuses, and CoCreateInstance passes on the factory's result.
    EXPECT_EQ(CoCreateInstance(CLSID_TestProbe, reinterpret_cast<IUnknown*>(probe.Get()),
                               CLSCTX_INPROC_SERVER, IID_ITestProbe, &aggregated),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(aggregated, nullptr);
    // The message names the failing step and gives its HRESULT in hex.
    EXPECT_EQ(CoActivationError(), "IClassFactory::CreateInstance answered 0x80040110");

    CoUninitialize();
    CoUninitialize();
    // The third call finds a count of zero. The next CoInitialize returning S_OK rather than
    // S_FALSE proves the count did not go below zero.
    CoUninitialize(); // one too many does nothing
    EXPECT_EQ(CoInitialize(nullptr), S_OK) << "the count went back to zero";
    CoUninitialize();
}

TEST_F(Activation, EachFailureHasItsOwnResult) {
    // These CLSIDs differ only in their first field, one per kind of broken registration.
    const CLSID noValue{0xA0, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
    const CLSID notText{0xA1, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
    const CLSID emptyPath{0xA2, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
    const CLSID missingLibrary{0xA3, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
    const CLSID noExport{0xA4, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
    // The key exists but has no default value.
    EXPECT_EQ(RegCloseKey(CreateServerKey(noValue)), ERROR_SUCCESS);
    const DWORD number = 7;
    // The default value is a number, not a string.
    SetDefault(CreateServerKey(notText), REG_DWORD, &number, sizeof(number));
    Register(emptyPath, "");
    Register(missingLibrary, kMissingLibrary);
    // This library loads but lacks DllGetClassObject.
    Register(noExport, ZELDCAM_COM_PATH);
    // The test server is named here, but it does not make this class.
    Register(kForeignClass, TEST_COM_SERVER_PATH);

    struct Case {
        const char* what;
        CLSID clsid;
        DWORD context;
        HRESULT expected;
        const char* mentioned; // in CoActivationError
    } cases[] = {
        {"never registered", IID_ITestProbe, CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG,
         "no in-process server"},
        {"no filter mapper here", CLSID_FilterMapper2, CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG, ""},
        {"the old filter mapper neither", CLSID_FilterMapper, CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG, ""},
        {"key without a path", noValue, CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG, ""},
        {"path that is no text", notText, CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG, ""},
        {"empty path", emptyPath, CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG, "names no in-process server"},
        {"only out-of-process accepted", CLSID_TestProbe, CLSCTX_LOCAL_SERVER, REGDB_E_CLASSNOTREG, ""},
        {"library that does not load", missingLibrary, CLSCTX_INPROC_SERVER, CO_E_DLLNOTFOUND,
         kMissingLibrary},
        {"library without the export", noExport, CLSCTX_INPROC_SERVER, CO_E_ERRORINDLL, "DllGetClassObject"},
        {"server without the class", kForeignClass, CLSCTX_INPROC_SERVER, CLASS_E_CLASSNOTAVAILABLE,
         "0x80040111"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int dummy = 0;
        // The out-pointer starts non-null so every failure must be seen to clear it.
        void* object = &dummy;
        EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, c.context, IID_IUnknown, &object), c.expected);
        EXPECT_EQ(object, nullptr);
        // find("") matches at position 0, so a case with an empty `mentioned` checks only the
        // result code.
        EXPECT_NE(CoActivationError().find(c.mentioned), std::string::npos) << CoActivationError();
        object = &dummy;
        // The class-object route must fail with the same result as instance creation.
        EXPECT_EQ(CoGetClassObject(c.clsid, c.context, nullptr, IID_IClassFactory, &object), c.expected);
        EXPECT_EQ(object, nullptr);
    }
    EXPECT_EQ(CO_E_DLLNOTFOUND, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));

    registry::CloseStore();
    void* object = nullptr;
    // With the store closed, the read itself fails, and the result says so rather than calling the
    // class unregistered.
    EXPECT_EQ(CoCreateInstance(CLSID_TestProbe, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              REGDB_E_READREGDB)
        << "an unreadable registry is not an unregistered class";
    // The store is still closed here, so E_POINTER shows that a null out-pointer is rejected
    // before the registry is read.
    EXPECT_EQ(CoCreateInstance(CLSID_TestProbe, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr),
              E_POINTER);
}

TEST_F(Activation, ALibraryIsUnloadedOnlyWhenItsServerAgrees) {
    HRESULT hr = E_FAIL;
    ComPtr<ITestProbe> probe = CreateProbe(hr);
    ASSERT_EQ(hr, S_OK) << CoActivationError();
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_TestProbe, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(factory.Out())),
              S_OK);
    // The lock keeps the server loaded after both the factory and the probe are gone.
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    factory.Reset();

    // The probe is still alive, so the server's DllCanUnloadNow refuses.
    CoFreeUnusedLibraries();
    ASSERT_TRUE(IsLoaded(TEST_COM_SERVER_PATH)) << "an object is alive";
    EXPECT_EQ(probe->Answer(), kProbeAnswer);
    probe.Reset();
    CoFreeUnusedLibraries();
    ASSERT_TRUE(IsLoaded(TEST_COM_SERVER_PATH)) << "the server is locked";

    // The lock was taken through the released factory and is undone through a new one, so the lock
    // does not belong to one factory object.
    ASSERT_EQ(CoGetClassObject(CLSID_TestProbe, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(factory.Out())),
              S_OK);
    ASSERT_EQ(factory->LockServer(FALSE), S_OK);
    factory.Reset();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsLoaded(TEST_COM_SERVER_PATH)) << "nothing holds the server any more";

    // The probe lives until the test ends and is released before TearDown frees unused libraries.
    probe = CreateProbe(hr);
    ASSERT_EQ(hr, S_OK) << "an unloaded server is loaded again";
    EXPECT_EQ(probe->Answer(), kProbeAnswer);
}

// Threads creating and releasing objects while another frees unused libraries: every object that
// was handed out works, whether its library was just loaded again or never left.
TEST_F(Activation, ActivationAndUnloadingRaceSafely) {
    constexpr int kThreads = 3;
    constexpr int kObjectsPerThread = 200;
    std::atomic<int> creatorsLeft{kThreads};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            // Each probe is released at the end of its iteration, so the server keeps becoming
            // free to unload while other threads activate.
            for (int i = 0; i < kObjectsPerThread; ++i) {
                HRESULT hr = E_FAIL;
                ComPtr<ITestProbe> probe = CreateProbe(hr);
                // When hr fails, the || stops before Answer is called on an empty pointer.
                if (hr != S_OK || probe->Answer() != kProbeAnswer)
                    ++failures;
            }
            // The freeing thread runs until all three creators have finished their 200 objects
            // each.
            --creatorsLeft;
        });
    }
    threads.emplace_back([&] {
        while (creatorsLeft > 0)
            CoFreeUnusedLibraries();
    });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
}

} // namespace
