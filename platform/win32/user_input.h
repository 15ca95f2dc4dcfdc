// What a person does with the controls. Tests call these to act as a user would, and the display
// backend calls them when a person acts on a widget, so both go through the same messages. Each
// answers false when the control cannot take the action (stale handle, wrong class, disabled,
// read-only, refused by its parent). Called on the GUI thread.
#pragma once

#include <string_view>

#include "platform/win32/window_types.h"

namespace user_input {

// BM_CLICK: a push button notifies, a check box toggles then notifies, a radio button becomes the
// checked one of its group then notifies.
bool ClickButton(HWND button);
// Replaces the edit's text with what was typed: ES_NUMBER refuses non-digits and the text limit
// cuts the rest, then the parent gets EN_CHANGE.
bool TypeText(HWND edit, std::u16string_view text);
// Drags the thumb to `position` (clamped to the range): WM_HSCROLL (WM_VSCROLL for TBS_VERT) with
// TB_THUMBTRACK and the position, then TB_ENDTRACK.
bool MoveThumb(HWND trackbar, int position);
enum class Arrow { Up, Down };
// UDN_DELTAPOS to the parent, which may refuse; otherwise the position moves one step towards the
// range end the arrow points at (and the buddy shows it with UDS_SETBUDDYINT).
bool ClickArrow(HWND updown, Arrow arrow);
// CB_SETCURSEL then CBN_SELCHANGE.
bool ChooseComboItem(HWND combo, int index);
// TCN_SELCHANGING (the parent may refuse), the selection, then TCN_SELCHANGE.
bool ChooseTab(HWND tab, int index);
// The close box of a top-level window: WM_CLOSE.
bool CloseWindow(HWND window);

} // namespace user_input
