// A person's actions, turned into the messages the controls and their parents get from real input.
#include "platform/win32/user_input.h"

#include <algorithm>
#include <string>

#include "platform/win32/common_controls.h"
#include "platform/win32/controls/window_classes.h"
#include "platform/win32/dialogs.h"
#include "platform/win32/messages.h"
#include "platform/win32/window_styles.h"
#include "platform/win32/windowing.h"

namespace {

// A control a person can act on: alive, of the expected class and not disabled.
bool Accepts(HWND control, window_manager::WindowKind kind) {
    const auto ok = window_manager::WithWindow(control, [kind](window_manager::Window& w) {
        return w.kind == kind && (w.style & WS_DISABLED) == 0;
    });
    // An empty answer, meaning there was no window to inspect, counts as a refusal just like a
    // wrong kind or WS_DISABLED.
    return ok.value_or(false);
}

DWORD StyleOf(HWND window) {
    return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
}

// What typing `text` leaves in an edit: ES_NUMBER refuses each non-digit, the limit ends typing.
std::u16string TypedText(HWND edit, std::u16string_view text) {
    const bool digitsOnly = (StyleOf(edit) & ES_NUMBER) != 0;
    // Non-digits refused under ES_NUMBER do not count against the limit. With limit 3 and
    // ES_NUMBER, typing "a12b34" keeps "123", and the loop breaks before '4'.
    const auto limit = static_cast<size_t>(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0));
    std::u16string typed;
    for (char16_t c : text) {
        if (typed.size() >= limit) {
            break;
        }
        if (!digitsOnly || (c >= u'0' && c <= u'9')) {
            typed += c;
        }
    }
    return typed;
}

struct UpDownRange {
    int lower;
    int upper;
};

UpDownRange RangeOf(HWND updown) {
    const auto range = static_cast<DWORD>(SendMessageW(updown, UDM_GETRANGE, 0, 0));
    // UDM_GETRANGE packs lower in the high word and upper in the low word, each sign-extended
    // through SHORT. For example, 0x0005FFFF gives lower 5 and upper -1.
    return {static_cast<SHORT>(HIWORD(range)), static_cast<SHORT>(LOWORD(range))};
}

} // namespace

namespace user_input {

bool ClickButton(HWND button) {
    if (!Accepts(button, window_manager::WindowKind::Button)) {
        return false;
    }
    SendMessageW(button, BM_CLICK, 0, 0);
    return true;
}

bool TypeText(HWND edit, std::u16string_view text) {
    if (!Accepts(edit, window_manager::WindowKind::Edit) || (StyleOf(edit) & ES_READONLY) != 0) {
        return false;
    }
    const std::u16string typed = TypedText(edit, text);
    // The typed text replaces the edit's whole contents through SetWindowTextW rather than being
    // inserted at a caret.
    return SetWindowTextW(edit, typed.c_str()) != FALSE;
}

bool MoveThumb(HWND trackbar, int position) {
    if (!Accepts(trackbar, window_manager::WindowKind::Trackbar)) {
        return false;
    }
    SendMessageW(trackbar, TBM_SETPOS, TRUE, position);
    // The trackbar may not land on the requested position, so the parent is told the position read
    // back.
    const int reached = static_cast<int>(SendMessageW(trackbar, TBM_GETPOS, 0, 0));
    window_manager::NotifyParentScroll(trackbar, TB_THUMBTRACK, reached);
    window_manager::NotifyParentScroll(trackbar, TB_ENDTRACK, 0);
    return true;
}

bool ClickArrow(HWND updown, Arrow arrow) {
    if (!Accepts(updown, window_manager::WindowKind::UpDown)) {
        return false;
    }
    // The position is sign-extended from the low word, matching how RangeOf reads the bounds.
    const int position = static_cast<SHORT>(LOWORD(SendMessageW(updown, UDM_GETPOS, 0, 0)));
    const UpDownRange range = RangeOf(updown);
    // An inverted range, such as lower 10 and upper 0, makes Up step numerically downward:
    // position 5 with Up gives delta -1.
    const int towardsUpper = range.upper >= range.lower ? 1 : -1;
    NMUPDOWN change{{}, position, arrow == Arrow::Up ? towardsUpper : -towardsUpper};
    if (window_manager::NotifyParent(updown, UDN_DELTAPOS, change.hdr) != 0) {
        return false; // the parent refused the change
    }
    // The delta is read after the parent saw the notification. Clamping to the range can leave the
    // position unchanged: at 10 in the range 0..10, Up targets 11, clamps back to 10, and no
    // messages are sent.
    const int target = std::clamp(position + change.iDelta, std::min(range.lower, range.upper),
                                  std::max(range.lower, range.upper));
    if (target != position) {
        SendMessageW(updown, UDM_SETPOS, 0, MAKELPARAM(static_cast<WORD>(target), 0));
        window_manager::NotifyParentScroll(updown, SB_THUMBPOSITION, target);
        window_manager::NotifyParentScroll(updown, SB_ENDSCROLL, target);
    }
    return true;
}

bool ChooseComboItem(HWND combo, int index) {
    if (!Accepts(combo, window_manager::WindowKind::ComboBox) ||
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0) == CB_ERR) {
        return false;
    }
    window_manager::NotifyParentCommand(combo, CBN_SELCHANGE);
    return true;
}

bool ChooseTab(HWND tab, int index) {
    if (!Accepts(tab, window_manager::WindowKind::TabControl) || index < 0 ||
        index >= SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0)) {
        return false;
    }
    NMHDR header{};
    // The index is checked before TCN_SELCHANGING, so the parent is asked only about a selection
    // that exists. TCN_SELCHANGE follows only after the selection moved.
    if (window_manager::NotifyParent(tab, TCN_SELCHANGING, header) != 0) {
        return false; // the page being left refused
    }
    SendMessageW(tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    window_manager::NotifyParent(tab, TCN_SELCHANGE, header);
    return true;
}

bool CloseWindow(HWND window) {
    if (!IsWindow(window) || (StyleOf(window) & WS_CHILD) != 0) {
        return false;
    }
    // Only top-level windows qualify. True means WM_CLOSE was delivered; the window is destroyed
    // only if its procedure passes the message to DefWindowProcW.
    SendMessageW(window, WM_CLOSE, 0, 0);
    return true;
}

} // namespace user_input
