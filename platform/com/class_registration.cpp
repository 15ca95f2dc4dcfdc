/*
 * Reads a class's InprocServer32 default value from HKEY_CLASSES_ROOT and turns each registry
 * failure into an HRESULT with a message. InprocServerPath opens the key through OpenedKey, which
 * closes it on every return path. ReadDefaultText then reads the value in two steps, first its
 * size and then its data.
 */
#include "platform/com/class_registration.h"

#include "platform/com/activation.h"
#include "platform/com/guid_text.h"
#include "platform/registry/win32_registry.h"
#include "platform/win32/utf16_text.h"

namespace com {
namespace {

// Attempts at reading a value that another process may be rewriting between the size and the read.
constexpr int kReadAttempts = 3;

// An open key, closed when it goes.
class OpenedKey {
public:
    OpenedKey() = default;
    ~OpenedKey() {
        if (key_)
            RegCloseKey(key_);
    }
    OpenedKey(const OpenedKey&) = delete;
    OpenedKey& operator=(const OpenedKey&) = delete;
    PHKEY Out() { return &key_; }
    HKEY Get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// Only a missing key or value counts as unregistered; any other error code is reported as an
// unreadable registry, with the code in the message.
HRESULT RegistryFailure(LSTATUS error, const std::string& what, std::string& why) {
    if (error == ERROR_FILE_NOT_FOUND) {
        why = what + " has no in-process server registered";
        return REGDB_E_CLASSNOTREG;
    }
    why = "the registry could not be read for " + what + " (error " + std::to_string(error) + ")";
    return REGDB_E_READREGDB;
}

// The key's default value as text; REG_SZ only.
LSTATUS ReadDefaultText(HKEY key, std::u16string& text) {
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        DWORD type = REG_NONE;
        DWORD size = 0;
        if (LSTATUS error = RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size);
            error != ERROR_SUCCESS)
            return error;
        // A value of another type is treated as absent, so it maps to REGDB_E_CLASSNOTREG.
        if (type != REG_SZ)
            return ERROR_FILE_NOT_FOUND;
        std::u16string buffer(size / sizeof(char16_t), u'\0');
        const LSTATUS error =
            RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &size);
        // The value grew between the size query and the read, so the size is asked for again.
        // After kReadAttempts such races, ERROR_MORE_DATA becomes REGDB_E_READREGDB.
        if (error == ERROR_MORE_DATA)
            continue;
        if (error != ERROR_SUCCESS)
            return error;
        if (type != REG_SZ)
            return ERROR_FILE_NOT_FOUND;
        // size now holds the bytes actually returned, which may be fewer than first reported.
        buffer.resize(size / sizeof(char16_t));
        text =
            buffer.substr(0, buffer.find(u'\0')); // the terminator, if it was stored, and anything after it
        return ERROR_SUCCESS;
    }
    return ERROR_MORE_DATA;
}

} // namespace

HRESULT InprocServerPath(REFCLSID clsid, std::string& path, std::string& why) {
    const std::u16string clsidText = GuidToText(clsid);
    const std::string what = "class " + Utf16ToUtf8(clsidText);
    const std::u16string keyPath = u"CLSID\\" + clsidText + u"\\InprocServer32";
    OpenedKey key;
    if (LSTATUS error = RegOpenKeyExW(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_QUERY_VALUE, key.Out());
        error != ERROR_SUCCESS)
        return RegistryFailure(error, what, why);
    std::u16string text;
    if (LSTATUS error = ReadDefaultText(key.Get(), text); error != ERROR_SUCCESS)
        return RegistryFailure(error, what, why);
    // An empty path, including one holding only a terminator, counts as no registration.
    if (text.empty()) {
        why = what + " names no in-process server library";
        return REGDB_E_CLASSNOTREG;
    }
    path = Utf16ToUtf8(text);
    return S_OK;
}

} // namespace com
