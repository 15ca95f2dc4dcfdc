// OrvexProp's entry points: the class table of the three pages and the four exports a COM host
// calls. Loading the library saves its module handle and makes its resources known; unloading
// takes them back.
#include <optional>
#include <string>

#include "include/zeldcam/identifiers.h"
#include "platform/com/win32_errors.h"
#include "platform/dshow/class_factory.h"
#include "platform/dshow/server_registration.h"
#include "platform/win32/module.h"
#include "proppages/advanced_settings_page.h"
#include "proppages/auto_shutter_page.h"
#include "proppages/page_resources.h"
#include "proppages/unload_grace.h"
#include "proppages/video_control_page.h"

#define ORVEX_EXPORT extern "C" [[gnu::visibility("default")]]

namespace {

// In registration and lookup order.
const CFactoryTemplate kPageClasses[] = {
    {u"Orvex Video Control", &zeldcam::ids::CLSID_OrvexVideoControl, COrvexVideoControl::CreateInstance,
     nullptr, nullptr},
    {u"Orvex Advanced Settings", &zeldcam::ids::CLSID_OrvexAdvancedSettings,
     COrvexAdvancedSettings::CreateInstance, nullptr, nullptr},
    {u"Orvex Auto Shutter", &zeldcam::ids::CLSID_OrvexAutoShutter, COrvexAutoShutter::CreateInstance, nullptr,
     nullptr},
};

HMODULE libraryModule = nullptr; // set when the library is loaded, before any export runs

[[gnu::constructor]] void AttachLibrary() {
    libraryModule = ModuleFromAddress(reinterpret_cast<const void*>(&AttachLibrary));
    RegisterModuleResources(libraryModule, &PageResources());
}

[[gnu::destructor]] void DetachLibrary() {
    UnregisterModuleResources(libraryModule);
}

// The classes' registration names the library's file: without a name it would send every host
// to no file at all.
bool LibraryHasFileName() {
    const std::optional<std::string> path = ModuleFileName(libraryModule);
    return path && !path->empty();
}

} // namespace

HMODULE PropertyPageModule() {
    return libraryModule;
}

ORVEX_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    const HRESULT result = GetClassObjectFromTemplates(kPageClasses, clsid, iid, object);
    NoteClassObjectRequest(); // after the factory counts, so an idle answer meanwhile is undone
    return result;
}

ORVEX_EXPORT HRESULT DllCanUnloadNow() {
    return CanUnloadAfterGracePeriod();
}

ORVEX_EXPORT HRESULT DllRegisterServer() {
    if (!LibraryHasFileName())
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    return RegisterServerClasses(libraryModule, kPageClasses, true);
}

ORVEX_EXPORT HRESULT DllUnregisterServer() {
    return RegisterServerClasses(libraryModule, kPageClasses, false);
}
