/*
 * Keeps the library's module handle and its one module representation in plain statics.
 * GetLibraryModuleRep creates the representation and its factory together on the first call, and
 * ReleaseLibraryModuleRep shuts it down and drops the library's reference.
 */
#include "core/tarnbase/library_module.h"

#include <new>
#include <utility>

#include "core/tarnbase/module_rep.h"

namespace tarnbase {
namespace {

// Plain pointers in static storage: the library releases them itself at unload, in an order
// static destructors would not guarantee.
constinit HMODULE g_moduleHandle = nullptr;
constinit Mirolib::IDShowModuleRep* g_moduleRep = nullptr;

} // namespace

void SetLibraryModuleHandle(HMODULE module) {
    g_moduleHandle = module;
}

HMODULE LibraryModuleHandle() {
    return g_moduleHandle;
}

Mirolib::IDShowModuleRep* GetLibraryModuleRep(ItemRegistrar registrar) {
    if (g_moduleRep == nullptr) {
        // Attach adopts the new factory's first reference, and leaving scope drops it, so the only
        // reference left is the one the representation's constructor took.
        auto factory = ComPtr<CModuleFactory>::Attach(new (std::nothrow) CModuleFactory(registrar));
        if (!factory) {
            return nullptr;
        }
        Mirolib::IDShowModuleRep* rep = new (std::nothrow) CDShowModuleRep_leaf(factory.Get());
        if (rep == nullptr) {
            return nullptr;
        }
        ReleaseLibraryModuleRep();
        g_moduleRep = rep;
    }
    return g_moduleRep;
}

Mirolib::IDShowModuleRep* LibraryModuleRep() {
    return g_moduleRep;
}

void ReleaseLibraryModuleRep() {
    // Cleared before Shutdown runs, so a nested call finds nothing to release.
    if (Mirolib::IDShowModuleRep* rep = std::exchange(g_moduleRep, nullptr)) {
        rep->Shutdown(true);
        rep->Release();
    }
}

} // namespace tarnbase
