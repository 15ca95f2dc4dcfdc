// The window classes: their names, the procedure of each, and what controls send their parents.
// Internal to the window manager.
#pragma once

#include <string_view>

#include "platform/win32/display_backend.h"
#include "platform/win32/window_manager/window_table.h"

namespace window_manager {

using WindowProcedure = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct WindowClass {
    const char16_t* name;
    WindowKind kind;
    WindowProcedure procedure;
};

// By name, as a template names it (case does not matter); null for an unknown class.
const WindowClass* FindWindowClass(std::u16string_view name);
const WindowClass& ClassOf(WindowKind kind);
inline constexpr const char16_t* kDialogClassName = u"#32770";

LRESULT DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ButtonProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT EditProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT StaticProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ComboBoxProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT TrackbarProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT UpDownProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT TabControlProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// WM_COMMAND(MAKEWPARAM(id, code), control) to the control's parent.
void NotifyParentCommand(HWND control, WORD code);
// WM_NOTIFY to the control's parent with the header filled in; answers the parent's result.
LRESULT NotifyParent(HWND control, UINT code, NMHDR& header);
// The scroll message of a moved trackbar or up-down to its parent: WM_VSCROLL for an up-down and a
// TBS_VERT trackbar, else WM_HSCROLL, with MAKEWPARAM(code, position) and the control.
void NotifyParentScroll(HWND control, WORD code, int position);
// Tells the display backend, if any, that the window changed. Never call with the table locked.
void NotifyDisplay(HWND window, WindowChange change);

// Reads a window's control state under the lock; `fallback` for a stale handle.
template <class Read>
auto ReadControl(HWND window, Read&& read, decltype(read(std::declval<Window&>())) fallback) {
    return WithWindow(window, std::forward<Read>(read)).value_or(fallback);
}

} // namespace window_manager
