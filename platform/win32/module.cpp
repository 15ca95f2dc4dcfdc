#include "platform/win32/module.h"

#include <dlfcn.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/win32/utf8.h"

HMODULE ModuleFromAddress(const void* address) {
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0) {
        return nullptr;
    }
    return info.dli_fbase;
}

namespace {

struct FileNameOverrides {
    std::mutex lock; // guards `byModule`
    std::map<HMODULE, std::string> byModule;
};

// Never destroyed: a module may ask for its name while the process exits.
FileNameOverrides& Overrides() {
    static auto* overrides = new FileNameOverrides;
    return *overrides;
}

std::optional<std::string> OverriddenFileName(HMODULE module) {
    FileNameOverrides& overrides = Overrides();
    std::lock_guard guard(overrides.lock);
    const auto found = overrides.byModule.find(module);
    return found != overrides.byModule.end() ? std::optional(found->second) : std::nullopt;
}

} // namespace

void OverrideModuleFileName(HMODULE module, std::optional<std::string> path) {
    FileNameOverrides& overrides = Overrides();
    std::lock_guard guard(overrides.lock);
    if (path)
        overrides.byModule[module] = std::move(*path);
    else
        overrides.byModule.erase(module);
}

std::optional<std::string> ModuleFileName(HMODULE module) {
    if (std::optional<std::string> overridden = OverriddenFileName(module))
        return overridden;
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
