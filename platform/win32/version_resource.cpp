/*
 * Reads the version block back from a module file. The file is loaded whole and parsed as a 64-bit
 * little-endian ELF image, and the bytes of the version section, found by name, are the block.
 * GetFileVersionInfoSizeW and GetFileVersionInfoW each redo the whole read and share no state, so
 * the size and the copy come from two separate reads of the file. VerQueryValueW then works on the
 * caller's copy alone, answering only the root query with a pointer to the fixed record inside it.
 */
#include "platform/win32/version_resource.h"

#include <elf.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/win32/utf8.h"

namespace {

// Modules are small; anything larger is not a module this stack reads.
constexpr std::streamoff kMaxModuleBytes = std::streamoff{1} << 30;

std::optional<std::vector<char>> ReadFile(LPCWSTR fileName) {
    if (fileName == nullptr) {
        return std::nullopt;
    }
    std::ifstream file(Utf16ToUtf8(fileName), std::ios::binary | std::ios::ate);
    if (!file) {
        return std::nullopt;
    }
    // The stream was opened at its end, so tellg gives the file size; an empty file, a failed
    // tellg (-1) or one above the limit is refused before anything is allocated.
    const std::streamoff size = file.tellg();
    if (size <= 0 || size > kMaxModuleBytes) {
        return std::nullopt;
    }
    std::vector<char> bytes(static_cast<size_t>(size));
    file.seekg(0);
    if (!file.read(bytes.data(), size)) {
        return std::nullopt;
    }
    return bytes;
}

// Copies a T out of the bytes at offset, or nothing when fewer than sizeof(T) bytes remain. The
// first test keeps the subtraction from wrapping, and memcpy makes no assumption that the offset
// is aligned.
template <class T> std::optional<T> ReadAt(const std::vector<char>& bytes, uint64_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) {
        return std::nullopt;
    }
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// The contents of the named section of a 64-bit little-endian ELF file; every offset and size
// taken from the file is checked against the file before use.
std::optional<std::string_view> FindSection(const std::vector<char>& bytes, std::string_view name) {
    const auto header = ReadAt<Elf64_Ehdr>(bytes, 0);
    if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
        header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_ident[EI_DATA] != ELFDATA2LSB ||
        header->e_shentsize != sizeof(Elf64_Shdr)) {
        return std::nullopt;
    }
    // The section header of the name string table, at index e_shstrndx; its contents must lie
    // inside the file before any name is looked up.
    const auto names =
        ReadAt<Elf64_Shdr>(bytes, header->e_shoff + uint64_t{header->e_shstrndx} * sizeof(Elf64_Shdr));
    if (!names || names->sh_offset > bytes.size() || bytes.size() - names->sh_offset < names->sh_size) {
        return std::nullopt;
    }
    const std::string_view nameTable(bytes.data() + names->sh_offset, names->sh_size);
    for (uint64_t i = 0; i < header->e_shnum; ++i) {
        const auto section = ReadAt<Elf64_Shdr>(bytes, header->e_shoff + i * sizeof(Elf64_Shdr));
        if (!section) {
            return std::nullopt;
        }
        if (section->sh_name >= nameTable.size()) {
            continue;
        }
        // At most name.size()+1 bytes are taken from the section's name, so a match needs the
        // exact name followed by its NUL: looking for "abc", an entry "abcd" fails on the last
        // byte, and one cut off at the table's end fails on the size.
        const std::string_view sectionName = nameTable.substr(section->sh_name).substr(0, name.size() + 1);
        // A matching section of type SHT_NOBITS occupies no bytes in the file, so it is skipped
        // like a non-matching one.
        if (sectionName.substr(0, name.size()) != name || sectionName.size() != name.size() + 1 ||
            sectionName.back() != '\0' || section->sh_type == SHT_NOBITS) {
            continue;
        }
        // A matching section whose bytes lie outside the file ends the search with nothing rather
        // than moving on to later sections.
        if (section->sh_offset > bytes.size() || bytes.size() - section->sh_offset < section->sh_size) {
            return std::nullopt;
        }
        return std::string_view(bytes.data() + section->sh_offset, section->sh_size);
    }
    return std::nullopt;
}

std::optional<std::vector<char>> ReadVersionBlock(LPCWSTR fileName) {
    const auto bytes = ReadFile(fileName);
    if (!bytes) {
        return std::nullopt;
    }
    const auto section = FindSection(*bytes, ZELDCAM_VERSION_SECTION);
    // An empty section counts as no block, so the size call answers 0 for it.
    if (!section || section->empty()) {
        return std::nullopt;
    }
    return std::vector<char>(section->begin(), section->end());
}

} // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, DWORD* handle) {
    // The handle carries nothing here: it is set to 0, and GetFileVersionInfoW ignores it.
    if (handle != nullptr) {
        *handle = 0;
    }
    const auto block = ReadVersionBlock(fileName);
    return block ? static_cast<DWORD>(block->size()) : 0;
}

BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD /*handle*/, DWORD capacity, void* data) {
    const auto block = ReadVersionBlock(fileName);
    if (!block || data == nullptr) {
        return FALSE;
    }
    // Copies only what fits in capacity and still answers TRUE, so a short buffer receives the
    // leading part of the block.
    std::memcpy(data, block->data(), std::min<size_t>(capacity, block->size()));
    return TRUE;
}

BOOL VerQueryValueW(const void* block, LPCWSTR subBlock, void** value, UINT* length) {
    // Only the root query "\\" is answered; any other subblock path answers FALSE.
    if (block == nullptr || subBlock == nullptr || value == nullptr || length == nullptr ||
        std::u16string_view(subBlock) != u"\\") {
        return FALSE;
    }
    // The caller's block holds at least the header it was given by GetFileVersionInfoW; the
    // lengths recorded in it decide how much of the fixed record exists.
    WORD total = 0;
    WORD valueLength = 0;
    // The two leading WORDs are wLength then wValueLength, copied out with memcpy so the caller's
    // buffer need not be aligned.
    std::memcpy(&total, block, sizeof(total));
    std::memcpy(&valueLength, static_cast<const char*>(block) + sizeof(WORD), sizeof(valueLength));
    const size_t valueOffset = offsetof(VS_VERSIONINFO, Value);
    // The recorded value must end within the recorded total: for the block MakeVersionInfo builds,
    // total is 92, the value starts at offset 40 and is 52 long, and 40 + 52 = 92 passes.
    if (total < valueOffset || total - valueOffset < valueLength) {
        return FALSE;
    }
    *value = const_cast<char*>(static_cast<const char*>(block) + valueOffset);
    *length = valueLength;
    return TRUE;
}
