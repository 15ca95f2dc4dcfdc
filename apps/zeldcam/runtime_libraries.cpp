#include "apps/zeldcam/runtime_libraries.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

namespace zeldcam::app {
namespace {

// The folder of the file this code was loaded from: the program, or the GStreamer plug-in that
// links the command line's library.
std::filesystem::path LoadedFromFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&RuntimeLibraryPath), &info) == 0 || !info.dli_fname)
        return {};
    std::error_code error;
    const std::filesystem::path file = std::filesystem::canonical(info.dli_fname, error);
    return error ? std::filesystem::path() : file.parent_path();
}

} // namespace

std::string RuntimeLibraryPath(const char* override, const char* fileName, const char* buildPath) {
    if (const char* path = std::getenv(override); path && *path)
        return path;
    const std::filesystem::path folder = LoadedFromFolder();
    if (!folder.empty()) {
        // bin/../lib in the build tree; bin/../lib/<triplet>/zeldcam and
        // lib/<triplet>/gstreamer-1.0/../zeldcam once installed.
        for (const std::filesystem::path& candidate :
             {folder / ".." / "lib" / fileName, folder / ".." / ZELDCAM_PRIVATE_LIBDIR / fileName,
              folder / ".." / "zeldcam" / fileName}) {
            std::error_code error;
            if (std::filesystem::exists(candidate, error))
                return candidate.lexically_normal().string();
        }
    }
    return buildPath;
}

} // namespace zeldcam::app
