// The keyboard focus: one window at a time.
#include <atomic>

#include "platform/win32/controls/window_classes.h"
#include "platform/win32/messages.h"
#include "platform/win32/windowing.h"

namespace {

// The window last given the focus. Windows belong to the GUI thread; atomic so that a stray call
// from elsewhere reads a whole handle. A destroyed window's handle never becomes valid again, so
// GetFocus checks it rather than every destruction clearing it.
std::atomic<HWND> focused{nullptr};

} // namespace

HWND GetFocus() {
    const HWND window = focused.load();
    return IsWindow(window) ? window : nullptr;
}

HWND SetFocus(HWND window) {
    if (window != nullptr && !IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    const HWND previous = GetFocus();
    if (window == previous) {
        return previous;
    }
    if (previous != nullptr) {
        SendMessageW(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    }
    focused.store(window);
    if (window != nullptr) {
        SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
        window_manager::NotifyDisplay(window, WindowChange::Focus);
    }
    return previous;
}
