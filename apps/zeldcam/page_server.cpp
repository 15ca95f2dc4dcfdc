/*
 * Finds the property-page server library and runs its registration entry points. It also lists the
 * COM classes registered under HKEY_CLASSES_ROOT\CLSID with their in-process server and threading
 * model. The page class ids are kept in one fixed list, and activation failures are turned into
 * messages that point at `zeldcam pages register`.
 */
#include "apps/zeldcam/page_server.h"

#include <dlfcn.h>

#include "apps/zeldcam/camera_items.h"
#include "apps/zeldcam/runtime_libraries.h"
#include "include/zeldcam/identifiers.h"
#include "platform/com/activation.h"
#include "platform/com/guid_text.h"
#include "platform/com/hresult.h"
#include "platform/registry/win32_registry.h"
#include "platform/win32/utf8.h"

namespace zeldcam::app {
namespace {

constexpr const char* kServerFile = "libOrvexProp.so";

// A key's text value, or "".
std::string TextValue(HKEY key, const char16_t* name) {
    // The size passed in is one char16_t short of the buffer, 2046 of 2048 bytes, so the last
    // element stays zero as a terminator even when the value fills the buffer.
    char16_t text[1024] = {};
    DWORD bytes = sizeof text - sizeof(char16_t);
    DWORD type = 0;
    // A failed query, or a value of any type other than REG_SZ, gives "".
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes) != ERROR_SUCCESS ||
        type != REG_SZ)
        return "";
    return Utf16ToUtf8(text); // the buffer kept room for the terminator
}

} // namespace

std::string PageServerPath() {
    return RuntimeLibraryPath("ZELDCAM_PROPPAGES", kServerFile, ORVEXPROP_BUILD_PATH);
}

HRESULT RunServerRegistration(const std::string& path, bool registering, std::string& error) {
    // RTLD_NOW resolves every symbol at load time, so a missing dependency fails here rather than
    // later. RTLD_LOCAL keeps the library's symbols out of the global namespace.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        // dlerror may return null, so a plain message stands in for it.
        error = why ? why : "cannot load " + path;
        return E_FAIL;
    }
    using Registration = HRESULT (*)();
    auto run = reinterpret_cast<Registration>(
        dlsym(library, registering ? "DllRegisterServer" : "DllUnregisterServer"));
    if (!run) {
        error = path + " exports no " + (registering ? "DllRegisterServer" : "DllUnregisterServer");
        dlclose(library);
        return E_FAIL;
    }
    // The library stays loaded only while the entry point runs, and its HRESULT is returned as it
    // is.
    const HRESULT result = run();
    dlclose(library);
    return result;
}

std::vector<RegisteredClass> RegisteredClasses() {
    std::vector<RegisteredClass> classes;
    HKEY clsidKey = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID", 0, KEY_READ, &clsidKey) != ERROR_SUCCESS)
        return classes;
    // The loop ends at the first index that does not read successfully, which is normally the one
    // after the last subkey.
    for (DWORD index = 0;; ++index) {
        char16_t name[256];
        DWORD chars = DWORD(std::size(name));
        if (RegEnumKeyExW(clsidKey, index, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        const std::u16string keyName(name, chars);
        const std::optional<GUID> clsid = GuidFromText(keyName);
        // Subkeys whose names are not GUID text are skipped.
        if (!clsid)
            continue;
        RegisteredClass entry;
        entry.clsid = *clsid;
        entry.clsidText = Utf16ToUtf8(keyName);
        HKEY classKey = nullptr;
        // A class whose key cannot be opened is still listed, with an empty name, server and
        // threading model.
        if (RegOpenKeyExW(clsidKey, keyName.c_str(), 0, KEY_READ, &classKey) == ERROR_SUCCESS) {
            // A null value name reads the key's default value.
            entry.name = TextValue(classKey, nullptr);
            HKEY serverKey = nullptr;
            if (RegOpenKeyExW(classKey, u"InprocServer32", 0, KEY_READ, &serverKey) == ERROR_SUCCESS) {
                entry.server = TextValue(serverKey, nullptr);
                entry.threadingModel = TextValue(serverKey, u"ThreadingModel");
                RegCloseKey(serverKey);
            }
            RegCloseKey(classKey);
        }
        classes.push_back(entry);
    }
    RegCloseKey(clsidKey);
    return classes;
}

// The function-local static is built once, on the first call, and the same vector is returned each
// time.
const std::vector<CLSID>& PageClasses() {
    static const std::vector<CLSID> classes{zeldcam::ids::CLSID_OrvexVideoControl,
                                            zeldcam::ids::CLSID_OrvexAdvancedSettings,
                                            zeldcam::ids::CLSID_OrvexAutoShutter};
    return classes;
}

// Class-not-registered and load failures get their own advice, and any other HRESULT is shown as
// text.
std::string PropertyFrameFailure(HRESULT result) {
    if (result == REGDB_E_CLASSNOTREG)
        return "the property pages are not registered (run `zeldcam pages register` first)";
    if (result == CO_E_DLLNOTFOUND || result == CO_E_ERRORINDLL)
        return "the registered page server cannot be loaded: " + CoActivationError() +
               " (run `zeldcam pages register` again)";
    return "the property frame could not be made: " + HresultText(result);
}

} // namespace zeldcam::app
