// The library's entry points: its single export, and what happens when it is loaded and
// unloaded.
#include "core/tarnbase/library_module.h"
#include "platform/win32/module.h"
#include "plugin/registration.h"

extern "C" Mirolib::IDShowModuleRep* getAdapterModuleRep() {
    return tarnbase::GetLibraryModuleRep(VCDAdapter::RegisterItems);
}

namespace {

[[gnu::constructor]] void OnLibraryLoad() {
    tarnbase::SetLibraryModuleHandle(ModuleFromAddress(reinterpret_cast<const void*>(&OnLibraryLoad)));
}

// Runs at unload and at process exit; a module the host has already shut down is only released.
[[gnu::destructor]] void OnLibraryUnload() {
    tarnbase::ReleaseLibraryModuleRep();
}

} // namespace
