// The property-page server as `zeldcam pages` reaches it: where libOrvexProp.so is, loading it
// to call its registration exports, and the page classes as the registry lists them.
#pragma once

#include <string>
#include <vector>

#include "platform/com/types.h"

namespace zeldcam::app {

// $ZELDCAM_PROPPAGES, else lib/libOrvexProp.so beside the program's folder, else the build's copy.
std::string PageServerPath();

// Loads the server and runs DllRegisterServer (true) or DllUnregisterServer (false). The HRESULT
// it answers, or a failure with `error` saying why the library could not be used.
HRESULT RunServerRegistration(const std::string& path, bool registering, std::string& error);

// A class registered under HKEY_CLASSES_ROOT\CLSID.
struct RegisteredClass {
    CLSID clsid{};
    std::string clsidText;      // registry form, "{...}"
    std::string name;           // the key's default value
    std::string server;         // InprocServer32's default value ("" when missing)
    std::string threadingModel; // InprocServer32's ThreadingModel ("" when missing)
};

// Every class key with a readable identifier, in key order.
std::vector<RegisteredClass> RegisteredClasses();

// The three page classes of the server, in the order a frame shows them.
const std::vector<CLSID>& PageClasses();

// Why a property frame over the pages could not be made, for a person.
std::string PropertyFrameFailure(HRESULT result);

} // namespace zeldcam::app
