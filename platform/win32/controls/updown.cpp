// Up-down controls: a position inside (lower, upper), and an optional buddy edit that shows it
// when UDS_SETBUDDYINT is set (and is never written otherwise). Positions and range ends travel as
// signed 16-bit words.
#include <algorithm>
#include <string>

#include "platform/win32/common_controls.h"
#include "platform/win32/controls/window_classes.h"
#include "platform/win32/dialogs.h"
#include "platform/win32/messages.h"
#include "platform/win32/utf16_text.h"
#include "platform/win32/windowing.h"

namespace window_manager {
namespace {

struct UpDownState {
    int lower = 0;
    int upper = 0;
    int position = 0;
    HWND buddy = nullptr;
    bool buddyShowsPosition = false; // UDS_SETBUDDYINT
};

UpDownState ReadState(HWND updown) {
    return ReadControl(
        updown,
        [](Window& w) {
            return UpDownState{w.control.rangeMin, w.control.rangeMax, w.control.position, w.control.buddy,
                               (w.style & UDS_SETBUDDYINT) != 0};
        },
        UpDownState{});
}

int ClampToRange(int position, const UpDownState& state) {
    return std::clamp(position, std::min(state.lower, state.upper), std::max(state.lower, state.upper));
}

void StorePosition(HWND updown, int position) {
    WithWindow(updown, [position](Window& w) {
        w.control.position = position;
        return true;
    });
}

void ShowInBuddy(const UpDownState& state, int position) {
    if (state.buddyShowsPosition && IsWindow(state.buddy)) {
        SetWindowTextW(state.buddy, Utf8ToUtf16(std::to_string(position)).c_str());
    }
}

LRESULT SetPosition(HWND updown, int requested) {
    const UpDownState state = ReadState(updown);
    const int position = ClampToRange(requested, state);
    StorePosition(updown, position);
    ShowInBuddy(state, position);
    return state.position;
}

// With UDS_SETBUDDYINT the buddy's text is the position (a person may have typed a new one);
// text that is no number in range is an error and leaves the position as it was.
LRESULT GetPosition(HWND updown) {
    const UpDownState state = ReadState(updown);
    if (!state.buddyShowsPosition || !IsWindow(state.buddy)) {
        return MAKELONG(static_cast<WORD>(state.position), 0);
    }
    BOOL translated = FALSE;
    const int typed =
        static_cast<int>(GetDlgItemInt(GetParent(state.buddy), GetDlgCtrlID(state.buddy), &translated, TRUE));
    if (!translated || typed != ClampToRange(typed, state)) {
        return MAKELONG(static_cast<WORD>(state.position), 1);
    }
    StorePosition(updown, typed);
    return MAKELONG(static_cast<WORD>(typed), 0);
}

LRESULT SetRange(HWND updown, LPARAM range) {
    WithWindow(updown, [range](Window& w) {
        w.control.rangeMax = static_cast<SHORT>(LOWORD(range));
        w.control.rangeMin = static_cast<SHORT>(HIWORD(range));
        return true;
    });
    return 0;
}

// UDS_ALIGNRIGHT: the arrows take the right end of the buddy, which gives up that much width.
void AlignWithBuddy(HWND updown, HWND buddy) {
    RECT arrows{};
    RECT edit{};
    if (!GetClientRect(updown, &arrows) || !GetWindowRect(buddy, &edit)) {
        return;
    }
    MapWindowPoints(nullptr, GetParent(buddy), reinterpret_cast<POINT*>(&edit), 2);
    const int arrowsWidth = arrows.right;
    const int editWidth = std::max(0, edit.right - edit.left - arrowsWidth);
    MoveWindow(buddy, edit.left, edit.top, editWidth, edit.bottom - edit.top, TRUE);
    MoveWindow(updown, edit.left + editWidth, edit.top, arrowsWidth, edit.bottom - edit.top, TRUE);
}

LRESULT SetBuddy(HWND updown, WPARAM buddy) {
    const HWND newBuddy = reinterpret_cast<HWND>(buddy);
    const auto old = WithWindow(updown, [newBuddy](Window& w) {
        return std::make_pair(std::exchange(w.control.buddy, newBuddy), (w.style & UDS_ALIGNRIGHT) != 0);
    });
    if (!old) {
        return 0;
    }
    if (old->second && IsWindow(newBuddy) && GetParent(newBuddy) == GetParent(updown)) {
        AlignWithBuddy(updown, newBuddy);
    }
    return reinterpret_cast<LRESULT>(old->first);
}

} // namespace

LRESULT UpDownProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case UDM_SETRANGE:
        return SetRange(window, lParam);
    case UDM_GETRANGE: {
        const UpDownState state = ReadState(window);
        return MAKELONG(static_cast<WORD>(state.upper), static_cast<WORD>(state.lower));
    }
    case UDM_SETPOS:
        return SetPosition(window, static_cast<SHORT>(LOWORD(lParam)));
    case UDM_GETPOS:
        return GetPosition(window);
    case UDM_SETBUDDY:
        return SetBuddy(window, wParam);
    case UDM_GETBUDDY:
        return reinterpret_cast<LRESULT>(ReadState(window).buddy);
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace window_manager
