// The in-process server libraries activation has loaded: one load per path, kept until the
// library says it can go.
#pragma once

#include <string>

#include "platform/com/activation.h"

namespace com {

// Runs the server's DllGetClassObject, loading the library at `path` first unless it is loaded.
// The library cannot be unloaded while the call runs. CO_E_DLLNOTFOUND or CO_E_ERRORINDLL (with
// `why` saying what the loader said) when it cannot be loaded or has no such export.
HRESULT GetClassObjectFrom(const std::string& path, REFCLSID clsid, REFIID iid, void** object,
                           std::string& why);

// Unloads every loaded library that no call is using and whose DllCanUnloadNow answers S_OK.
void UnloadUnusedLibraries();

} // namespace com
