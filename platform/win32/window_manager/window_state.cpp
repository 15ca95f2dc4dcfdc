// Per-window state: enabled, visible, styles, ids and user data.
#include "platform/win32/controls/window_classes.h"
#include "platform/win32/window_styles.h"
#include "platform/win32/windowing.h"

using namespace window_manager;

namespace {

// Sets or clears style bits and answers the style before.
std::optional<DWORD> ChangeStyle(HWND window, DWORD bits, bool set) {
    // The read and the write happen under one lock and answer the style before the change; a stale
    // handle answers nothing.
    return WithWindow(window, [bits, set](Window& w) {
        const DWORD old = w.style;
        w.style = set ? (old | bits) : (old & ~bits);
        return old;
    });
}

// Tells the display about the visible effects of a style change.
void AnnounceStyleChange(HWND window, DWORD oldStyle, DWORD newStyle) {
    // Only bits that really change are announced: setting WS_DISABLED on an already disabled
    // window announces nothing.
    if (((oldStyle ^ newStyle) & WS_DISABLED) != 0) {
        NotifyDisplay(window, WindowChange::Enabled);
    }
    if (((oldStyle ^ newStyle) & WS_VISIBLE) != 0) {
        NotifyDisplay(window, WindowChange::Visible);
    }
}

// The field an index names, or null when the index means nothing for this window.
LONG_PTR* FieldOf(Window& w, int index) {
    // The DWLP_ indices mean something only for dialogs, so any other window gets null here and
    // its callers report ERROR_INVALID_INDEX. GWLP_USERDATA works for every window.
    const bool dialog = w.kind == WindowKind::Dialog;
    switch (index) {
    case GWLP_USERDATA:
        return &w.userData;
    case DWLP_MSGRESULT:
        return dialog ? &w.dialog.messageResult : nullptr;
    case DWLP_USER:
        return dialog ? &w.dialog.user : nullptr;
    default:
        return nullptr;
    }
}

} // namespace

BOOL EnableWindow(HWND window, BOOL enable) {
    // A FALSE enable sets WS_DISABLED, and any nonzero value clears it.
    const auto old = ChangeStyle(window, WS_DISABLED, enable == FALSE);
    if (!old) {
        return FALSE;
    }
    // The new style is computed from the old one, the same way ChangeStyle computed it.
    AnnounceStyleChange(window, *old, enable ? (*old & ~WS_DISABLED) : (*old | WS_DISABLED));
    // Answers nonzero when the window was disabled before the call.
    return (*old & WS_DISABLED) != 0 ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) {
    return ReadControl(
        window, [](Window& w) { return (w.style & WS_DISABLED) == 0 ? TRUE : FALSE; }, FALSE);
}

BOOL ShowWindow(HWND window, int command) {
    // Every command except SW_HIDE shows the window; SW_MINIMIZE, for example, also sets
    // WS_VISIBLE.
    const bool show = command != SW_HIDE;
    const auto old = ChangeStyle(window, WS_VISIBLE, show);
    if (!old) {
        return FALSE;
    }
    AnnounceStyleChange(window, *old, show ? (*old | WS_VISIBLE) : (*old & ~WS_VISIBLE));
    // Answers the visibility the window had before the call.
    return (*old & WS_VISIBLE) != 0 ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window) {
    return ReadControl(
        window, [](Window& w) { return (w.style & WS_VISIBLE) != 0 ? TRUE : FALSE; }, FALSE);
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
    DWORD oldStyle = 0;
    DWORD newStyle = 0;
    // WithWindow wraps this optional in another one. The outer one is empty for a stale handle and
    // the inner one for an index that means nothing. Only GWL_STYLE falls through to record
    // newStyle and answer the old style; the other branches return early.
    const auto old = WithWindow(window, [&](Window& w) -> std::optional<LONG_PTR> {
        oldStyle = w.style;
        if (index == GWL_STYLE) {
            w.style = static_cast<DWORD>(value);
        } else if (index == GWL_EXSTYLE) {
            return std::exchange(w.exStyle, static_cast<DWORD>(value));
        } else if (index == GWLP_ID) {
            return std::exchange(w.id, static_cast<int>(value));
        } else if (LONG_PTR* field = FieldOf(w, index)) {
            return std::exchange(*field, value);
        } else {
            return std::nullopt;
        }
        newStyle = w.style;
        return static_cast<LONG_PTR>(oldStyle);
    });
    if (!old) {
        return 0;
    }
    // An unknown index answers 0 just as a field holding 0 does; only the last error tells the two
    // apart.
    if (!*old) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    // The display is told after the lock is released.
    if (index == GWL_STYLE) {
        AnnounceStyleChange(window, oldStyle, newStyle);
    }
    return **old;
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
    const auto value = WithWindow(window, [index](Window& w) -> std::optional<LONG_PTR> {
        switch (index) {
        case GWL_STYLE:
            return w.style;
        case GWL_EXSTYLE:
            return w.exStyle;
        case GWLP_ID:
            return w.id;
        default:
            if (const LONG_PTR* field = FieldOf(w, index)) {
                return *field;
            }
            return std::nullopt;
        }
    });
    // The same nested optional: a stale handle already has its error set by WithWindow, so only a
    // bad index sets ERROR_INVALID_INDEX.
    if (value && !*value) {
        SetLastError(ERROR_INVALID_INDEX);
    }
    return value && *value ? **value : 0;
}
