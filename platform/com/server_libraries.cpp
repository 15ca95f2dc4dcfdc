#include "platform/com/server_libraries.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace com {
namespace {

struct ServerLibrary {
    void* library = nullptr; // the loader's handle, closed when unloaded
    DllGetClassObjectFunction getClassObject = nullptr;
    DllCanUnloadNowFunction canUnloadNow = nullptr; // null: the library stays loaded
    size_t callsInFlight = 0; // DllGetClassObject calls running outside the lock; the library stays
};

struct LoadedServers {
    // Guards `byPath` and every record in it. Held while DllCanUnloadNow runs (so that no call can
    // start on a library being unloaded), never while DllGetClassObject runs (which may activate
    // other classes).
    std::mutex byPathLock;
    std::map<std::string, ServerLibrary> byPath; // by the path it was registered with
};

// Never destroyed: a server's objects may be released while the process exits.
LoadedServers& Servers() {
    static auto* servers = new LoadedServers;
    return *servers;
}

std::string LoaderMessage() {
    const char* message = dlerror();
    return message ? message : "unknown loader failure";
}

// Loads the library and looks up its exports. Servers lock held.
HRESULT Load(const std::string& path, ServerLibrary& server, std::string& why) {
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        why = "cannot load " + path + ": " + LoaderMessage();
        return CO_E_DLLNOTFOUND;
    }
    auto getClassObject = reinterpret_cast<DllGetClassObjectFunction>(dlsym(library, "DllGetClassObject"));
    if (!getClassObject) {
        why = path + " does not export DllGetClassObject";
        dlclose(library);
        return CO_E_ERRORINDLL;
    }
    server.library = library;
    server.getClassObject = getClassObject;
    server.canUnloadNow = reinterpret_cast<DllCanUnloadNowFunction>(dlsym(library, "DllCanUnloadNow"));
    return S_OK;
}

// The loaded library at `path`, loading it when needed, with one more call in flight.
HRESULT Enter(const std::string& path, DllGetClassObjectFunction& getClassObject, std::string& why) {
    LoadedServers& servers = Servers();
    std::lock_guard guard(servers.byPathLock);
    auto found = servers.byPath.find(path);
    if (found == servers.byPath.end()) {
        ServerLibrary loaded;
        if (HRESULT hr = Load(path, loaded, why); FAILED(hr))
            return hr;
        found = servers.byPath.emplace(path, loaded).first;
    }
    ++found->second.callsInFlight;
    getClassObject = found->second.getClassObject;
    return S_OK;
}

void Leave(const std::string& path) {
    LoadedServers& servers = Servers();
    std::lock_guard guard(servers.byPathLock);
    --servers.byPath.at(path).callsInFlight;
}

} // namespace

HRESULT GetClassObjectFrom(const std::string& path, REFCLSID clsid, REFIID iid, void** object,
                           std::string& why) {
    DllGetClassObjectFunction getClassObject = nullptr;
    if (HRESULT hr = Enter(path, getClassObject, why); FAILED(hr))
        return hr;
    const HRESULT hr = getClassObject(clsid, iid, object);
    Leave(path);
    return hr;
}

void UnloadUnusedLibraries() {
    LoadedServers& servers = Servers();
    std::lock_guard guard(servers.byPathLock);
    for (auto server = servers.byPath.begin(); server != servers.byPath.end();) {
        const ServerLibrary& library = server->second;
        if (library.callsInFlight == 0 && library.canUnloadNow && library.canUnloadNow() == S_OK) {
            dlclose(library.library);
            server = servers.byPath.erase(server);
        } else {
            ++server;
        }
    }
}

} // namespace com
