// Where a class's in-process server lies, as its registration in HKEY_CLASSES_ROOT says.
#pragma once

#include <string>

#include "platform/com/hresult.h"

namespace com {

// The path in the default value of HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 (UTF-8, up to
// the first terminator). REGDB_E_CLASSNOTREG when the key or value is missing, empty or not a
// REG_SZ; REGDB_E_READREGDB when the registry cannot be read. `why` says what went wrong.
HRESULT InprocServerPath(REFCLSID clsid, std::string& path, std::string& why);

} // namespace com
