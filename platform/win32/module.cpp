#include "platform/win32/module.h"

#include <dlfcn.h>

#include <algorithm>

#include "platform/win32/utf8.h"

HMODULE ModuleFromAddress(const void* address) {
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0) {
        return nullptr;
    }
    return info.dli_fbase;
}

std::optional<std::string> ModuleFileName(HMODULE module) {
    Dl_info info{};
    if (module == nullptr || dladdr(module, &info) == 0 || info.dli_fname == nullptr ||
        info.dli_fbase != module) {
        return std::nullopt;
    }
    return std::string(info.dli_fname);
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD capacity) {
    const auto path = ModuleFileName(module);
    if (!path || buffer == nullptr || capacity == 0) {
        return 0;
    }
    const std::u16string wide = Utf8ToUtf16(*path);
    const size_t copied = std::min<size_t>(wide.size(), capacity - 1);
    wide.copy(buffer, copied);
    buffer[copied] = u'\0';
    return copied < wide.size() ? capacity : static_cast<DWORD>(copied);
}
