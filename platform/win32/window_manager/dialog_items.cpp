// A dialog's controls addressed by id: text, numbers and check marks.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/common_controls.h"
#include "platform/win32/controls/window_classes.h"
#include "platform/win32/dialogs.h"
#include "platform/win32/messages.h"
#include "platform/win32/utf16_text.h"
#include "platform/win32/windowing.h"

using namespace window_manager;

namespace {

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

// The number a dialog's text spells: decimal digits with blanks around them and, when signed, one
// '-' before them. Nothing else may appear, and the value must fit.
std::optional<UINT> ParseDialogInteger(std::u16string_view text, bool isSigned) {
    size_t at = 0;
    while (at < text.size() && IsBlank(text[at])) {
        ++at;
    }
    const bool negative = isSigned && at < text.size() && text[at] == u'-';
    at += negative ? 1 : 0;
    // The magnitude may reach 4294967295 unsigned, 2147483647 signed, or 2147483648 after a '-',
    // the one extra value INT32_MIN needs. The check after each digit keeps the 64-bit sum far
    // from wrapping whatever the digit count.
    const int64_t limit = !isSigned ? UINT32_MAX : negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
    int64_t magnitude = 0;
    size_t digits = 0;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at, ++digits) {
        magnitude = magnitude * 10 + (text[at] - u'0');
        if (magnitude > limit) {
            return std::nullopt;
        }
    }
    while (at < text.size() && IsBlank(text[at])) {
        ++at;
    }
    // A lone '-' or blanks alone have no digits and fail, as does any character left after the
    // trailing blanks, e.g. "12a".
    if (digits == 0 || at != text.size()) {
        return std::nullopt;
    }
    // A negative value comes back as its two's complement bits: " -12 " gives -12, stored as
    // 0xFFFFFFF4, which a signed caller reads back as -12.
    return static_cast<UINT>(static_cast<uint32_t>(negative ? -magnitude : magnitude));
}

std::u16string ControlText(HWND control) {
    // Sized from the reported length plus one for the terminator; the string keeps only the count
    // actually copied.
    std::vector<WCHAR> buffer(static_cast<size_t>(GetWindowTextLengthW(control)) + 1);
    const int copied = GetWindowTextW(control, buffer.data(), static_cast<int>(buffer.size()));
    return std::u16string(buffer.data(), static_cast<size_t>(copied));
}

} // namespace

HWND GetDlgItem(HWND dialog, int id) {
    // Only direct children are searched, in the order the dialog lists them, so the first child
    // with the id wins, and controls inside nested containers are not found.
    const auto found = WithWindow(dialog, [id](Window& w) -> HWND {
        for (HWND child : w.children) {
            if (FindLocked(child)->id == id) {
                return child;
            }
        }
        return nullptr;
    });
    // found is empty when the dialog handle is stale; the control-not-found error is set only when
    // the dialog exists but has no child with that id.
    if (found && *found == nullptr) {
        SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    }
    return found.value_or(nullptr);
}

int GetDlgCtrlID(HWND window) {
    return ReadControl(
        window, [](Window& w) { return w.id; }, 0);
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessageW(GetDlgItem(dialog, id), message, wParam, lParam);
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
    return SetWindowTextW(GetDlgItem(dialog, id), text);
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
    return SetWindowTextA(GetDlgItem(dialog, id), text);
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int capacity) {
    const HWND control = GetDlgItem(dialog, id);
    // With no such control, the caller's buffer is left holding an empty string.
    if (control == nullptr && buffer != nullptr && capacity > 0) {
        buffer[0] = u'\0';
    }
    return static_cast<UINT>(GetWindowTextW(control, buffer, capacity));
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int capacity) {
    const HWND control = GetDlgItem(dialog, id);
    if (control == nullptr && buffer != nullptr && capacity > 0) {
        buffer[0] = '\0';
    }
    return static_cast<UINT>(GetWindowTextA(control, buffer, capacity));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    // With isSigned the bits are printed as a signed 32-bit number, so 0xFFFFFFFF becomes "-1"
    // rather than "4294967295".
    const std::string text =
        isSigned ? std::to_string(static_cast<int32_t>(value)) : std::to_string(static_cast<uint32_t>(value));
    return SetDlgItemTextA(dialog, id, text.c_str());
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
    const HWND control = GetDlgItem(dialog, id);
    // A missing control and unparsable text both answer 0 with translated FALSE, so only
    // translated tells a real 0 apart.
    const std::optional<UINT> value =
        control != nullptr ? ParseDialogInteger(ControlText(control), isSigned != FALSE) : std::nullopt;
    if (translated != nullptr) {
        *translated = value ? TRUE : FALSE;
    }
    return value.value_or(0);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    const HWND button = GetDlgItem(dialog, id);
    if (button == nullptr) {
        return FALSE;
    }
    // The button decides what the check value means; the answer is TRUE once the control exists,
    // whatever the button does with it.
    SendMessageW(button, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    return static_cast<UINT>(SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0));
}
