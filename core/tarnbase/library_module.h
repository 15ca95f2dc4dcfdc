// The library's single module representation, created by the library's export on first use
// and kept (one reference of the library's own) until the library unloads.
#pragma once

#include "core/tarnbase/module_factory.h"
#include "platform/win32/types.h"

namespace tarnbase {

// Remembers the library's own module (saved when the library is loaded).
void SetLibraryModuleHandle(HMODULE module);
HMODULE LibraryModuleHandle();

// The module representation; the first call creates it with a factory that registers items
// through `registrar`. No reference is added for the caller. Null only when memory ran out.
Mirolib::IDShowModuleRep* GetLibraryModuleRep(ItemRegistrar registrar);
// The module representation if it exists, else null (no reference added).
Mirolib::IDShowModuleRep* LibraryModuleRep();
// Shuts the module down with force, releases the library's reference and forgets it.
void ReleaseLibraryModuleRep();

} // namespace tarnbase
