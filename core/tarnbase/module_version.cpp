/*
 * Reads the file version from the module's version resource and packs its four parts into one rank
 * code, falling back to 2 when anything is missing.
 */
#include "core/tarnbase/module_version.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/module.h"
#include "platform/win32/utf8.h"
#include "platform/win32/version_resource.h"

namespace tarnbase {
namespace {

constexpr int32_t kNoVersion = 2;
constexpr UINT kFixedRecordBytes = 52;

} // namespace

int32_t ComputeVersionCode(HMODULE module) {
    const auto path = ModuleFileName(module);
    if (!path) {
        return kNoVersion;
    }
    const std::u16string wide = Utf8ToUtf16(*path);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &handle);
    if (size == 0) {
        return kNoVersion;
    }
    // Never smaller than the block header, so the lengths in it can always be read.
    std::vector<char> block(std::max<size_t>(size, sizeof(VS_VERSIONINFO)), 0);
    void* value = nullptr;
    UINT length = 0;
    // The record must be at least 52 bytes, the size of VS_FIXEDFILEINFO, so the copy below stays
    // inside what VerQueryValueW returned.
    if (!GetFileVersionInfoW(wide.c_str(), handle, size, block.data()) ||
        !VerQueryValueW(block.data(), u"\\", &value, &length) || length < kFixedRecordBytes ||
        size < offsetof(VS_VERSIONINFO, Value) + kFixedRecordBytes) {
        return kNoVersion;
    }
    VS_FIXEDFILEINFO info;
    std::memcpy(&info, value, sizeof(info));
    const uint32_t major = info.dwFileVersionMS >> 16;
    const uint32_t minor = info.dwFileVersionMS & 0xFFFF;
    const uint32_t build = info.dwFileVersionLS >> 16;
    const uint32_t revision = info.dwFileVersionLS & 0xFFFF;
    const uint32_t code = revision | (((((major << 4) | minor) << 8) | build) << 16);
    return code == 0 ? kNoVersion : static_cast<int32_t>(code);
}

} // namespace tarnbase
