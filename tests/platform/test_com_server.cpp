// The test server's exports: DllGetClassObject and DllCanUnloadNow.
#include <atomic>

#include "platform/com/activation.h"
#include "platform/com/com_object.h"
#include "tests/platform/test_com_server.h"

namespace {

// liveObjects goes up in each Probe and ProbeFactory constructor and down in each destructor, so a
// class object that a caller still holds keeps DllCanUnloadNow at S_FALSE even without LockServer.
std::atomic<long> liveObjects{0}; // probes and class objects not yet released
std::atomic<long> serverLocks{0}; // LockServer(TRUE) not yet undone

class Probe : public ComObject<ITestProbe> {
public:
    Probe() { ++liveObjects; }
    LONG Answer() override { return kProbeAnswer; }

private:
    ~Probe() override { --liveObjects; }
    void* FindFace(REFIID iid) override {
        return iid == IID_IUnknown || iid == IID_ITestProbe ? static_cast<ITestProbe*>(this) : nullptr;
    }
};

class ProbeFactory : public ComObject<IClassFactory> {
public:
    ProbeFactory() { ++liveObjects; }
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // QueryInterface hands the caller whatever reference it gives out, and Release then drops
        // the creator's own one whatever the result, so a probe queried for an unknown iid does
        // not stay counted in liveObjects.
        auto* probe = new Probe;
        const HRESULT hr = probe->QueryInterface(iid, object);
        probe->Release();
        return hr;
    }
    HRESULT LockServer(int32_t lock) override {
        // Any nonzero lock counts as locking; zero undoes one earlier lock.
        lock ? ++serverLocks : --serverLocks;
        return S_OK;
    }

private:
    ~ProbeFactory() override { --liveObjects; }
    void* FindFace(REFIID iid) override {
        return iid == IID_IUnknown || iid == IID_IClassFactory ? static_cast<IClassFactory*>(this) : nullptr;
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid,
                                                                            void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Only CLSID_TestProbe is served; object stays null for any other clsid.
    if (clsid != CLSID_TestProbe)
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new ProbeFactory;
    // Like CreateInstance, this queries first and releases the creator's reference afterwards, so
    // a failed query leaves no factory counted.
    const HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return liveObjects == 0 && serverLocks == 0 ? S_OK : S_FALSE;
}
