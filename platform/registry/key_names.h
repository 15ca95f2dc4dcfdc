// Key and value names as the registry compares and keeps them: checked, split into levels, and
// folded so that names differing only in the case of their letters are the same name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/kernel.h"

namespace registry {

inline constexpr size_t kMaximumKeyNameChars = 255;     // one level of a key path
inline constexpr size_t kMaximumValueNameChars = 16383; // a value name
inline constexpr char16_t kPathSeparator = u'\\';

// A name as the store keeps it.
struct StoredName {
    std::string text;   // UTF-8, as the caller wrote it (for display)
    std::string folded; // UTF-8 of the case-folded name (for comparison, byte for byte)
};

// The UTF-16 text a counted string describes. STATUS_INVALID_PARAMETER for an odd byte count, a
// count beyond MaximumLength, or a missing buffer; a null string is the empty string.
NTSTATUS TextOf(PCUNICODE_STRING string, std::u16string_view& text);

// Splits a key path relative to an open key into its levels; the empty path names the key itself.
// STATUS_OBJECT_PATH_SYNTAX_BAD for a path that starts at the root ('\'), STATUS_OBJECT_NAME_INVALID
// for an empty level, a level longer than kMaximumKeyNameChars, a NUL or an unpaired surrogate.
NTSTATUS SplitKeyPath(std::u16string_view path, std::vector<StoredName>& levels);
// The same for a path the program writes in UTF-8 (text that is not UTF-8 is an invalid name).
NTSTATUS SplitKeyPath(std::string_view utf8Path, std::vector<StoredName>& levels);

// A value name: at most kMaximumValueNameChars, no NUL, no unpaired surrogate
// (STATUS_OBJECT_NAME_INVALID). The empty name is the key's default value.
NTSTATUS MakeValueName(std::u16string_view name, StoredName& stored);

// The capital of a letter of the Latin, Greek and Cyrillic blocks that have one; any other code
// unit is its own fold.
char16_t FoldCase(char16_t c);

} // namespace registry
