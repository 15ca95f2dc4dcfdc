// CoGetClassObject and CoCreateInstance: the class's registration names the library, the library
// makes the class object.
#include "platform/com/activation.h"

#include <cstdio>

#include "platform/com/class_registration.h"
#include "platform/com/com_ptr.h"
#include "platform/com/server_libraries.h"

namespace {

thread_local std::string activationError; // why the calling thread's last activation failed

// Says which failure a server answered, unless an earlier step already said why it failed.
HRESULT Explained(HRESULT hr, const char* step) {
    if (FAILED(hr) && activationError.empty()) {
        char code[11];
        std::snprintf(code, sizeof(code), "0x%08X", static_cast<uint32_t>(hr));
        activationError = std::string(step) + " answered " + code;
    }
    return hr;
}

HRESULT GetClassObject(REFCLSID clsid, DWORD context, COSERVERINFO* server, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (server)
        return E_INVALIDARG;
    if ((context & CLSCTX_INPROC_SERVER) == 0) {
        activationError = "only in-process servers are served";
        return REGDB_E_CLASSNOTREG;
    }
    std::string path;
    if (HRESULT hr = com::InprocServerPath(clsid, path, activationError); FAILED(hr))
        return hr;
    const HRESULT hr = com::GetClassObjectFrom(path, clsid, iid, object, activationError);
    if (FAILED(hr)) // a failing server may still have written to the out parameter
        *object = nullptr;
    return Explained(hr, "DllGetClassObject");
}

} // namespace

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, COSERVERINFO* server, REFIID iid, void** object) {
    activationError.clear();
    return GetClassObject(clsid, context, server, iid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) {
    activationError.clear();
    if (!object)
        return E_POINTER;
    *object = nullptr;
    ComPtr<IClassFactory> factory;
    if (HRESULT hr = GetClassObject(clsid, context, nullptr, IID_IClassFactory,
                                    reinterpret_cast<void**>(factory.Out()));
        FAILED(hr))
        return hr;
    const HRESULT hr = factory->CreateInstance(outer, iid, object);
    if (FAILED(hr))
        *object = nullptr;
    return Explained(hr, "IClassFactory::CreateInstance");
}

void CoFreeUnusedLibraries() {
    com::UnloadUnusedLibraries();
}

std::string CoActivationError() {
    return activationError;
}
