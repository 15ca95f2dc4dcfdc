// A dialog's keyboard: the keys the dialog manager answers itself (Tab, Enter, Escape) and those it
// hands to the focused control, turned into the messages a person's clicks and drags give.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/win32/common_controls.h"
#include "platform/win32/controls/window_classes.h"
#include "platform/win32/dialogs.h"
#include "platform/win32/messages.h"
#include "platform/win32/user_input.h"
#include "platform/win32/window_manager/dialog_navigation.h"
#include "platform/win32/window_styles.h"
#include "platform/win32/windowing.h"

using user_input::Key;
using window_manager::Window;
using window_manager::WindowKind;

namespace {

// The window a key was pressed on, as the keyboard needs it.
struct Focused {
    HWND window;
    WindowKind kind;
    DWORD style;
};

std::optional<Focused> Describe(HWND window) {
    return window_manager::WithWindow(window, [window](Window& w) {
        return Focused{window, w.kind, w.style};
    });
}

bool IsEnabled(const Focused& focused) {
    return (focused.style & WS_DISABLED) == 0;
}

bool IsPushButton(const Focused& focused) {
    const DWORD type = focused.style & BS_TYPEMASK;
    return focused.kind == WindowKind::Button && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

bool IsAutoRadio(HWND button) {
    return (GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
}

// The keys that move an edit's caret rather than anything in the dialog.
bool IsCaretKey(Key key) {
    return key == Key::Left || key == Key::Right || key == Key::Home || key == Key::End;
}

bool IsArrow(Key key) {
    return key == Key::Left || key == Key::Right || key == Key::Up || key == Key::Down;
}

// Left and Up point towards the start: the previous control, the lower position.
bool PointsBack(Key key) {
    return key == Key::Left || key == Key::Up;
}

// ---- What the dialog manager answers itself ----

bool PressTab(HWND window, bool backwards) {
    const HWND root = window_manager::KeyboardRoot(window);
    if (const HWND next = window_manager::NextTabStop(root, window, backwards)) {
        SetFocus(next);
    }
    return true;
}

// The command of one of the dialog's buttons, as a key gives it: nothing while the button is there
// but disabled, as a click could not give it either.
void SendButtonCommand(HWND root, int id) {
    const HWND button = GetDlgItem(root, id);
    if (button != nullptr && !IsWindowEnabled(button)) {
        return;
    }
    SendMessageW(root, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
}

bool PressEnter(const Focused& focused) {
    if (IsPushButton(focused) && IsEnabled(focused)) {
        user_input::ClickButton(focused.window);
        return true;
    }
    const HWND root = window_manager::KeyboardRoot(focused.window);
    const auto answer = static_cast<DWORD>(SendMessageW(root, DM_GETDEFID, 0, 0));
    SendButtonCommand(root, HIWORD(answer) == DC_HASDEFID ? LOWORD(answer) : IDOK);
    return true;
}

// ---- What the focused control does with the rest ----

struct ThumbStep {
    WORD code;
    int64_t target;
};

ThumbStep StepFor(HWND trackbar, Key key) {
    const auto read = [trackbar](UINT message) { return int64_t{SendMessageW(trackbar, message, 0, 0)}; };
    const int64_t position = read(TBM_GETPOS);
    switch (key) {
    case Key::Left:
    case Key::Up:
        return {TB_LINEUP, position - read(TBM_GETLINESIZE)};
    case Key::Right:
    case Key::Down:
        return {TB_LINEDOWN, position + read(TBM_GETLINESIZE)};
    case Key::PageUp:
        return {TB_PAGEUP, position - read(TBM_GETPAGESIZE)};
    case Key::PageDown:
        return {TB_PAGEDOWN, position + read(TBM_GETPAGESIZE)};
    case Key::Home:
        return {TB_TOP, read(TBM_GETRANGEMIN)};
    default: // End: no other key reaches a trackbar
        return {TB_BOTTOM, read(TBM_GETRANGEMAX)};
    }
}

void StepThumb(HWND trackbar, Key key) {
    const ThumbStep step = StepFor(trackbar, key);
    const LRESULT before = SendMessageW(trackbar, TBM_GETPOS, 0, 0);
    SendMessageW(trackbar, TBM_SETPOS, TRUE,
                 static_cast<LPARAM>(std::clamp<int64_t>(step.target, INT32_MIN, INT32_MAX)));
    if (SendMessageW(trackbar, TBM_GETPOS, 0, 0) == before) {
        return; // at the end already: nothing moved, nothing to tell
    }
    window_manager::NotifyParentScroll(trackbar, step.code, 0);
    window_manager::NotifyParentScroll(trackbar, TB_ENDTRACK, 0);
}

void PressUpDownArrow(HWND updown, Key key) {
    if (key == Key::Up || key == Key::Down) {
        user_input::ClickArrow(updown, key == Key::Up ? user_input::Arrow::Up : user_input::Arrow::Down);
    }
}

// The up-down with UDS_ARROWKEYS whose buddy the edit is: it takes the edit's Up and Down keys.
HWND ArrowKeysUpDownOf(HWND edit) {
    auto lock = window_manager::LockTable();
    const Window* self = window_manager::FindLocked(edit);
    const Window* parent = self != nullptr ? window_manager::FindLocked(self->parent) : nullptr;
    if (parent == nullptr) {
        return nullptr;
    }
    for (HWND sibling : parent->children) {
        const Window* window = window_manager::FindLocked(sibling);
        if (window->kind == WindowKind::UpDown && window->control.buddy == edit &&
            (window->style & UDS_ARROWKEYS) != 0) {
            return sibling;
        }
    }
    return nullptr;
}

void PressOnEdit(HWND edit, Key key) {
    if (const HWND updown = ArrowKeysUpDownOf(edit)) {
        PressUpDownArrow(updown, key);
    }
}

void PressOnCombo(HWND combo, Key key) {
    const auto count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    const auto current = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
    int target = current;
    switch (key) {
    case Key::Up:
        target = std::max(current - 1, 0);
        break;
    case Key::Down:
        target = std::min(current + 1, count - 1);
        break;
    case Key::Home:
        target = 0;
        break;
    case Key::End:
        target = count - 1;
        break;
    default:
        return;
    }
    if (count > 0 && target != current) {
        user_input::ChooseComboItem(combo, target);
    }
}

void PressOnTabs(HWND tabs, Key key) {
    if (key != Key::Left && key != Key::Right) {
        return;
    }
    const auto current = static_cast<int>(SendMessageW(tabs, TCM_GETCURSEL, 0, 0));
    user_input::ChooseTab(tabs, current + (key == Key::Left ? -1 : 1)); // refused past either end
}

void PressOnButton(HWND button, Key key) {
    if (!IsArrow(key)) {
        return;
    }
    const HWND next = window_manager::NextButtonInGroup(button, PointsBack(key));
    if (next == nullptr) {
        return;
    }
    SetFocus(next);
    if (IsAutoRadio(next)) {
        user_input::ClickButton(next); // the check follows the focus, and the parent hears of it
    }
}

bool PressOnControl(const Focused& focused, Key key) {
    if (focused.kind == WindowKind::Edit && IsCaretKey(key)) {
        return false;
    }
    if (!IsEnabled(focused)) {
        return true;
    }
    switch (focused.kind) {
    case WindowKind::Trackbar:
        StepThumb(focused.window, key);
        break;
    case WindowKind::UpDown:
        PressUpDownArrow(focused.window, key);
        break;
    case WindowKind::Edit:
        PressOnEdit(focused.window, key);
        break;
    case WindowKind::ComboBox:
        PressOnCombo(focused.window, key);
        break;
    case WindowKind::TabControl:
        PressOnTabs(focused.window, key);
        break;
    case WindowKind::Button:
        PressOnButton(focused.window, key);
        break;
    default:
        break;
    }
    return true;
}

} // namespace

namespace user_input {

bool PressKey(HWND window, Key key, unsigned modifiers) {
    const std::optional<Focused> focused = Describe(window);
    if (!focused) {
        return false;
    }
    switch (key) {
    case Key::Tab:
        return PressTab(window, (modifiers & kShiftHeld) != 0);
    case Key::Enter:
        return PressEnter(*focused);
    case Key::Escape:
        SendButtonCommand(window_manager::KeyboardRoot(window), IDCANCEL);
        return true;
    default:
        return PressOnControl(*focused, key);
    }
}

} // namespace user_input
