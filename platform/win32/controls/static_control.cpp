// Statics: text labels, and icons (SS_ICON) whose icon can be replaced with STM_SETICON.
#include "platform/win32/common_controls.h"
#include "platform/win32/controls/window_classes.h"
#include "platform/win32/messages.h"

namespace window_manager {

LRESULT StaticProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case STM_GETICON:
        // Answers the stored icon, or a null icon when the handle no longer names a window.
        return reinterpret_cast<LRESULT>(ReadControl(
            window, [](Window& w) { return w.control.icon; }, HICON{}));
    case STM_SETICON: {
        const HICON icon = reinterpret_cast<HICON>(wParam);
        // The swap happens under the table lock, and the display hears of it only after
        // ReadControl has released the lock. The caller gets the replaced icon, or null for a
        // stale handle.
        const HICON old = ReadControl(
            window, [icon](Window& w) { return std::exchange(w.control.icon, icon); }, HICON{});
        NotifyDisplay(window, WindowChange::Icon);
        return reinterpret_cast<LRESULT>(old);
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace window_manager
