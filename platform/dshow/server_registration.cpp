/*
 * Writes and removes the COM class keys of an in-process server from its class table. Registering
 * resolves the server's file path once, then writes each class's key in table order and stops at
 * the first registry error. Unregistering deletes each class's key tree and ignores per-key
 * errors. Both directions also create and release the filter mapper, which writes nothing to the
 * registry here.
 */
#include "platform/dshow/server_registration.h"

#include <string>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/filter_mapper_ids.h"
#include "platform/com/guid_text.h"
#include "platform/registry/win32_registry.h"
#include "platform/win32/module.h"
#include "platform/win32/user32.h"
#include "platform/win32/utf8.h"

namespace {

constexpr DWORD kMaximumPathChars = 260;

// The server's file as the loader names it, widened with the system code page.
HRESULT ServerPath(HMODULE server, std::u16string& path) {
    // One char more than the size passed below, and zero-filled, so the name stays terminated even
    // when GetModuleFileNameA fills the whole count.
    char narrow[kMaximumPathChars + 1] = {};
    if (GetModuleFileNameA(server, narrow, kMaximumPathChars) == 0)
        return HRESULT_FROM_WIN32(GetLastError());
    // With length -1 the count includes the terminator: a path of 8 characters gives 9, the second
    // call writes all 9 into the string, and the resize then drops the last.
    const int chars = MultiByteToWideChar(CP_ACP, 0, narrow, -1, nullptr, 0);
    if (chars <= 0)
        return HRESULT_FROM_WIN32(GetLastError());
    path.assign(size_t(chars), u'\0');
    MultiByteToWideChar(CP_ACP, 0, narrow, -1, path.data(), chars);
    path.resize(size_t(chars) - 1); // without the terminator
    return S_OK;
}

std::u16string ClassKeyPath(const CLSID& clsid) {
    return u"CLSID\\" + GuidToText(clsid);
}

LONG SetText(HKEY key, const char16_t* name, const std::u16string& text) {
    // The byte count includes the terminating zero, as REG_SZ data needs: "Both" is 5 char16_t, so
    // 10 bytes.
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          DWORD((text.size() + 1) * sizeof(char16_t)));
}

// HKCR\CLSID\{class} with its name, and InprocServer32 with the path and the threading model.
LONG RegisterClassKey(const CFactoryTemplate& entry, const std::u16string& path) {
    HKEY classKey = nullptr;
    LONG error = RegCreateKeyExW(HKEY_CLASSES_ROOT, ClassKeyPath(*entry.m_ClsID).c_str(), 0, nullptr, 0,
                                 KEY_WRITE, nullptr, &classKey, nullptr);
    if (error != ERROR_SUCCESS)
        return error;
    HKEY serverKey = nullptr;
    // A null value name sets the key's default value. The calls below chain on `error`, so the
    // first failure skips the rest, and every key opened so far is still closed.
    error = SetText(classKey, nullptr, entry.m_Name);
    if (error == ERROR_SUCCESS)
        error = RegCreateKeyExW(classKey, u"InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr, &serverKey,
                                nullptr);
    if (error == ERROR_SUCCESS) {
        error = SetText(serverKey, nullptr, path);
        if (error == ERROR_SUCCESS)
            error = SetText(serverKey, u"ThreadingModel", u"Both");
        RegCloseKey(serverKey);
    }
    RegCloseKey(classKey);
    return error;
}

// Deletes `name` below `parent` after everything below it, deepest first.
LONG DeleteKeyDepthFirst(HKEY parent, const std::u16string& name) {
    HKEY key = nullptr;
    LONG error = RegOpenKeyExW(parent, name.c_str(), 0, KEY_ALL_ACCESS, &key);
    if (error != ERROR_SUCCESS)
        return error;
    std::vector<std::u16string> children;
    // Names are collected before anything is deleted, because deleting subkeys while enumerating
    // by index would shift the indexes and skip keys. The loop ends at the first index that fails,
    // normally with ERROR_NO_MORE_ITEMS.
    for (DWORD index = 0;; ++index) {
        char16_t child[256];
        DWORD chars = DWORD(std::size(child));
        if (RegEnumKeyExW(key, index, child, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        children.emplace_back(child, chars);
    }
    for (const std::u16string& child : children)
        DeleteKeyDepthFirst(key, child);
    RegCloseKey(key);
    return RegDeleteKeyW(parent, name.c_str());
}

// Creates and releases the filter mapper, the second one when the first is not there. The
// classes of this stack register no filters, so nothing is written through it.
void TouchFilterMapper() {
    // CoUninitialize below runs only when this call succeeded (S_OK or S_FALSE), which keeps the
    // thread's initialisation count balanced.
    const HRESULT initialised = CoInitialize(nullptr);
    IUnknown* mapper = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                reinterpret_cast<void**>(&mapper))))
        CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                         reinterpret_cast<void**>(&mapper));
    if (mapper)
        mapper->Release();
    // Unloads in-process servers that the mapper creation loaded and that are no longer in use.
    CoFreeUnusedLibraries();
    if (SUCCEEDED(initialised))
        CoUninitialize();
}

} // namespace

HRESULT RegisterServerClasses(HMODULE server, std::span<const CFactoryTemplate> templates, bool registering) {
    if (!registering) {
        // When unregistering, the mapper is touched before the keys are deleted; when registering,
        // it comes after they are written.
        TouchFilterMapper();
        for (const CFactoryTemplate& entry : templates)
            DeleteKeyDepthFirst(HKEY_CLASSES_ROOT, ClassKeyPath(*entry.m_ClsID));
        return S_OK;
    }
    std::u16string path;
    if (HRESULT result = ServerPath(server, path); FAILED(result))
        return result;
    for (const CFactoryTemplate& entry : templates)
        if (LONG error = RegisterClassKey(entry, path); error != ERROR_SUCCESS)
            return HRESULT_FROM_WIN32(error);
    TouchFilterMapper();
    return S_OK;
}
