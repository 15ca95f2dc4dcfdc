// Reading a whole file whose size is not ours to trust. Everything the stack reads from a path a
// person gives (profiles, saved items, raw frames) is bounded: a device such as /dev/zero, a pipe or
// a huge file is refused after `limit` bytes instead of growing memory without end, and a folder or
// a file that cannot be read is refused with the reason.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace zeldcam {

// What reading a file gave: its bytes, or why not.
struct BoundedRead {
    enum class Outcome {
        Read,
        Unreadable, // it could not be opened or read
        Folder,     // the path names a folder
        TooLarge,   // more than the bound: a device, a pipe that does not end, the wrong file
    };
    Outcome outcome = Outcome::Read;
    std::optional<std::string> bytes;
    std::string error; // "PATH: is a folder, not a file", "PATH: holds more than N bytes", ...
};

inline BoundedRead ReadBoundedFile(const std::string& path, uint64_t limit) {
    using Outcome = BoundedRead::Outcome;
    std::error_code code;
    if (std::filesystem::is_directory(path, code))
        return {Outcome::Folder, std::nullopt, path + ": is a folder, not a file"};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return {Outcome::Unreadable, std::nullopt, path + ": " + std::strerror(errno)};
    std::string bytes;
    char chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
        if (bytes.size() + got > limit) {
            std::fclose(file);
            return {Outcome::TooLarge, std::nullopt,
                    path + ": holds more than " + std::to_string(limit) + " bytes"};
        }
        bytes.append(chunk, got);
    }
    const bool failed = std::ferror(file) != 0;
    const int reason = errno;
    std::fclose(file);
    if (failed)
        return {Outcome::Unreadable, std::nullopt, path + ": " + std::strerror(reason)};
    return {Outcome::Read, std::move(bytes), {}};
}

} // namespace zeldcam
