// The registration routine of a server built on the base classes: what DllRegisterServer and
// DllUnregisterServer do with the server's class table.
#pragma once

#include <span>

#include "platform/dshow/class_factory.h"

// Registering: HKEY_CLASSES_ROOT\CLSID\{class} gets the display name as its default value and an
// "InprocServer32" subkey naming the server's file with ThreadingModel "Both", for every class in
// table order; the first failing registry call stops it (HRESULT_FROM_WIN32 of its error).
// Unregistering: every class key is deleted with everything below it; a missing key is no error.
// Either way the filter mapper is created and released, as the base classes do for servers that
// register filters (this stack's classes carry no filter data).
HRESULT RegisterServerClasses(HMODULE server, std::span<const CFactoryTemplate> templates, bool registering);
