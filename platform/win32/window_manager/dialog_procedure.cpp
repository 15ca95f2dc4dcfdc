// How a dialog window handles a message: its DLGPROC first, the default handling when that
// answers FALSE. A procedure that handles a message answers TRUE and leaves its real result in
// DWLP_MSGRESULT (except for WM_INITDIALOG, whose result is the procedure's answer).
#include "platform/win32/common_controls.h"
#include "platform/win32/controls/window_classes.h"
#include "platform/win32/messages.h"

namespace window_manager {
namespace {

// The template's default button: its first BS_DEFPUSHBUTTON.
LRESULT DefaultButtonId(HWND dialog) {
    auto lock = LockTable();
    const Window* window = FindLocked(dialog);
    if (window == nullptr) {
        return 0;
    }
    for (HWND child : window->children) {
        const Window* control = FindLocked(child);
        if (control->kind == WindowKind::Button && (control->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            return MAKELONG(static_cast<WORD>(control->id), DC_HASDEFID);
        }
    }
    return 0;
}

// The dialog manager turns the close box into the Cancel command, so a dialog closes the way its
// Cancel button closes it.
LRESULT DialogDefault(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return 0;
    case DM_GETDEFID:
        return DefaultButtonId(dialog);
    default:
        return DefWindowProcW(dialog, message, wParam, lParam);
    }
}

} // namespace

LRESULT DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // DWLP_MSGRESULT starts at 0 for every message, so a procedure that answers TRUE without
    // setting it answers 0 (a notification it does not refuse) rather than a leftover.
    const DLGPROC proc = ReadControl(
        window,
        [](Window& w) {
            w.dialog.messageResult = 0;
            return w.dialog.proc;
        },
        DLGPROC{});
    const INT_PTR handled = proc != nullptr ? proc(window, message, wParam, lParam) : FALSE;
    if (handled == FALSE) {
        return DialogDefault(window, message, wParam, lParam);
    }
    if (message == WM_INITDIALOG) {
        return handled;
    }
    return ReadControl(
        window, [](Window& w) { return w.dialog.messageResult; }, LONG_PTR{0});
}

} // namespace window_manager
