// A dialog's keyboard interface: which windows take part, the tab order and the groups. Internal to
// the window manager and the keyboard (user_input::PressKey).
//
// A dialog's controls take part in creation order. A child dialog (a property sheet's page) and a
// window with WS_EX_CONTROLPARENT are no stops themselves: their controls take part in their
// parent's keyboard interface, in the place the container has among its siblings.
#pragma once

#include <vector>

#include "platform/win32/window_types.h"

namespace window_manager {

// The window whose keyboard interface `window` belongs to: the top of its chain of WS_CHILD
// windows below the desktop (the top-level dialog). Null for a stale handle.
HWND KeyboardRoot(HWND window);
// Where Tab (Shift-Tab: `backwards`) moves the focus from `from`: the next control of `root` in
// tab order that has WS_TABSTOP, can take the focus (no static, no group box) and is enabled and
// shown, with every container between it and `root`. A group of auto radio buttons with one of
// them checked is a single stop, the checked one. The walk wraps around and may come back to
// `from`; a `from` outside the order (null, `root` itself) starts it before the first control
// (after the last). Null when no control is a stop.
HWND NextTabStop(HWND root, HWND from, bool backwards);
// The control's group among its siblings, in creation order: from the nearest one at or before it
// with WS_GROUP up to (not including) the next one with WS_GROUP.
std::vector<HWND> GroupOf(HWND control);
// Where an arrow key moves the focus from a button: the next (previous) button of its group,
// enabled and shown, wrapping around. Null when there is none but `button` itself.
HWND NextButtonInGroup(HWND button, bool backwards);

} // namespace window_manager
