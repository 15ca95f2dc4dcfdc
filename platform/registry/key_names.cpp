#include "platform/registry/key_names.h"

#include "platform/win32/utf16_text.h"

namespace registry {
namespace {

// Small letters and how far below them their capitals lie. In `alternating` ranges capitals and
// small letters take turns and only every other code from `first` is small.
struct CaseRange {
    char16_t first;
    char16_t last;
    char16_t distance;
    bool alternating;
};

constexpr CaseRange kCaseRanges[] = {
    {u'a', u'z', 0x20, false},     {0x00E0, 0x00F6, 0x20, false}, // à .. ö
    {0x00F8, 0x00FE, 0x20, false},                                // ø .. þ
    {0x0101, 0x012F, 1, true},                                    // ā .. į
    {0x0133, 0x0137, 1, true},                                    // ĳ .. ķ
    {0x013A, 0x0148, 1, true},                                    // ĺ .. ň
    {0x014B, 0x0177, 1, true},                                    // ŋ .. ŷ
    {0x017A, 0x017E, 1, true},                                    // ź .. ž
    {0x03B1, 0x03C1, 0x20, false},                                // α .. ρ
    {0x03C3, 0x03CB, 0x20, false},                                // σ .. ϋ
    {0x0430, 0x044F, 0x20, false},                                // а .. я
    {0x0450, 0x045F, 0x50, false},                                // ѐ .. џ
};

// Small letters whose capitals lie elsewhere.
struct CasePair {
    char16_t small;
    char16_t capital;
};
constexpr CasePair kCasePairs[] = {
    {0x00FF, 0x0178}, // ÿ Ÿ
    {0x03C2, 0x03A3}, // final ς, Σ
};

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// A name can be kept as UTF-8 text without loss and without colliding with another name only when
// it holds no NUL and every surrogate is paired.
bool IsStorable(std::u16string_view name) {
    for (size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        if (c == 0 || IsLowSurrogate(c))
            return false;
        if (IsHighSurrogate(c)) {
            if (i + 1 == name.size() || !IsLowSurrogate(name[i + 1]))
                return false;
            ++i;
        }
    }
    return true;
}

StoredName Store(std::u16string_view name) {
    std::u16string folded(name);
    for (char16_t& c : folded)
        c = FoldCase(c);
    return StoredName{Utf16ToUtf8(name), Utf16ToUtf8(folded)};
}

} // namespace

char16_t FoldCase(char16_t c) {
    for (const CaseRange& range : kCaseRanges)
        if (c >= range.first && c <= range.last)
            return !range.alternating || (c - range.first) % 2 == 0 ? char16_t(c - range.distance) : c;
    for (const CasePair& pair : kCasePairs)
        if (c == pair.small)
            return pair.capital;
    return c;
}

NTSTATUS TextOf(PCUNICODE_STRING string, std::u16string_view& text) {
    if (!string) {
        text = {};
        return STATUS_SUCCESS;
    }
    if (string->Length % sizeof(WCHAR) != 0 || string->Length > string->MaximumLength ||
        (string->Length > 0 && !string->Buffer))
        return STATUS_INVALID_PARAMETER;
    text = std::u16string_view(string->Buffer, string->Length / sizeof(WCHAR));
    return STATUS_SUCCESS;
}

NTSTATUS SplitKeyPath(std::u16string_view path, std::vector<StoredName>& levels) {
    levels.clear();
    if (path.empty())
        return STATUS_SUCCESS;
    if (path.front() == kPathSeparator)
        return STATUS_OBJECT_PATH_SYNTAX_BAD;
    size_t start = 0;
    while (true) {
        const size_t end = std::min(path.find(kPathSeparator, start), path.size());
        const std::u16string_view level = path.substr(start, end - start);
        if (level.empty() || level.size() > kMaximumKeyNameChars || !IsStorable(level))
            return STATUS_OBJECT_NAME_INVALID;
        levels.push_back(Store(level));
        if (end == path.size())
            return STATUS_SUCCESS;
        start = end + 1;
    }
}

NTSTATUS SplitKeyPath(std::string_view utf8Path, std::vector<StoredName>& levels) {
    const std::u16string path = Utf8ToUtf16(utf8Path);
    if (Utf16ToUtf8(path) != utf8Path) // ill-formed input came back as U+FFFD
        return STATUS_OBJECT_NAME_INVALID;
    return SplitKeyPath(std::u16string_view(path), levels);
}

NTSTATUS MakeValueName(std::u16string_view name, StoredName& stored) {
    if (name.size() > kMaximumValueNameChars || !IsStorable(name))
        return STATUS_OBJECT_NAME_INVALID;
    stored = Store(name);
    return STATUS_SUCCESS;
}

} // namespace registry
