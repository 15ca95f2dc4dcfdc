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

namespace {

// Copies as much of `path` as fits before the terminator; `keep` shortens a cut that would split a
// character. Answers the Win32 count: the characters copied, or `capacity` when truncated.
template <class Char, class KeepWhole>
DWORD CopyTruncated(const std::basic_string<Char>& path, Char* buffer, DWORD capacity, KeepWhole keep) {
    size_t copied = std::min<size_t>(path.size(), capacity - 1);
    if (copied < path.size())
        copied = keep(path, copied);
    path.copy(buffer, copied);
    buffer[copied] = Char{};
    return copied < path.size() ? capacity : static_cast<DWORD>(copied);
}

// Moves a cut back to the start of the character it would split.
size_t CutBeforeSurrogatePair(const std::u16string& path, size_t cut) {
    const bool splitsPair = cut > 0 && path[cut - 1] >= 0xD800 && path[cut - 1] <= 0xDBFF;
    return splitsPair ? cut - 1 : cut;
}

size_t CutBeforeUtf8Sequence(const std::string& path, size_t cut) {
    const auto continues = [&](size_t at) { return (static_cast<unsigned char>(path[at]) & 0xC0) == 0x80; };
    while (cut > 0 && continues(cut))
        --cut;
    return cut;
}

} // namespace

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD capacity) {
    const auto path = ModuleFileName(module);
    if (!path || buffer == nullptr || capacity == 0) {
        return 0;
    }
    return CopyTruncated(Utf8ToUtf16(*path), buffer, capacity, CutBeforeSurrogatePair);
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD capacity) {
    const auto path = ModuleFileName(module);
    if (!path || buffer == nullptr || capacity == 0) {
        return 0;
    }
    return CopyTruncated(*path, buffer, capacity, CutBeforeUtf8Sequence);
}
