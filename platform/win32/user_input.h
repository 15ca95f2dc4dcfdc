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

// The keys a dialog answers.
enum class Key { Tab, Enter, Escape, Left, Right, Up, Down, PageUp, PageDown, Home, End };
// Modifier keys held with it, as bits.
inline constexpr unsigned kShiftHeld = 0x1;
// A key pressed while `window` has the keyboard focus: a control, or the dialog itself while none
// of its controls has it. What the dialog manager does with it:
//  - Tab moves the focus to the next tab stop of the top-level dialog, Shift-Tab to the previous
//    one (dialog_navigation.h says which);
//  - Enter presses a focused push button, else sends the dialog the command of its default button
//    (DM_GETDEFID, IDOK without one) unless that button is disabled; Escape sends it IDCANCEL;
//  - the other keys go to the focused control, if enabled: a trackbar steps (a line for the
//    arrows, a page for Page Up/Down, the ends for Home/End; WM_HSCROLL/WM_VSCROLL with TB_LINEUP,
//    TB_LINEDOWN, TB_PAGEUP, TB_PAGEDOWN, TB_TOP or TB_BOTTOM then TB_ENDTRACK, or nothing when
//    the thumb cannot move); an up-down, or an edit that is the buddy of one with UDS_ARROWKEYS,
//    takes Up and Down as ClickArrow; a combo box selects the item above or below (or the first or
//    last) as ChooseComboItem; a tab control chooses the tab left or right as ChooseTab; on a
//    button the arrows move the focus through the buttons of its group, and a radio button given
//    the focus so is clicked.
// Answers false for a stale handle and for the keys that edit an edit's text where the caret is
// (Left, Right, Home, End): those are the display's to handle. Every other key is the dialog's,
// even when it does nothing with it.
bool PressKey(HWND window, Key key, unsigned modifiers = 0);

} // namespace user_input
