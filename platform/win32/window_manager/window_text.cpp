// Window text: every form goes through WM_SETTEXT / WM_GETTEXT, so a control reacts to text set
// by any of them (an edit announces EN_CHANGE).
#include <vector>

#include "platform/win32/last_error.h"
#include "platform/win32/messages.h"
#include "platform/win32/text_buffers.h"
#include "platform/win32/utf16_text.h"
#include "platform/win32/windowing.h"

namespace {

std::u16string WindowText(HWND window) {
    // The buffer holds the reported length plus one for the terminator: a length of 5 gives 6.
    std::vector<WCHAR> buffer(static_cast<size_t>(GetWindowTextLengthW(window)) + 1);
    const int copied = GetWindowTextW(window, buffer.data(), static_cast<int>(buffer.size()));
    // The string is built from the count actually copied, not from the length asked for earlier.
    return std::u16string(buffer.data(), static_cast<size_t>(copied));
}

} // namespace

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A null text is sent as the empty string, and any nonzero answer from the window's procedure
    // becomes TRUE.
    return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : u"")) != 0
               ? TRUE
               : FALSE;
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
    const std::u16string wide = Utf8ToUtf16(text != nullptr ? text : "");
    return SetWindowTextW(window, wide.c_str());
}

int GetWindowTextW(HWND window, LPWSTR buffer, int capacity) {
    if (buffer == nullptr || capacity < 1) {
        return 0;
    }
    // The buffer is empty before the message is sent, so a window that copies nothing still leaves
    // a terminated string.
    buffer[0] = u'\0';
    return static_cast<int>(
        SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(capacity), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextA(HWND window, LPSTR buffer, int capacity) {
    if (buffer == nullptr || capacity < 1) {
        return 0;
    }
    // Reads the text as UTF-16 through WM_GETTEXT and converts it to UTF-8 for the caller's
    // buffer.
    return CopyUtf8ToBuffer(WindowText(window), buffer, capacity);
}

int GetWindowTextLengthW(HWND window) {
    return static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
}
