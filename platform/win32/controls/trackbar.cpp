// Trackbars: a range and a thumb always inside it. Setting the range or the position notifies
// nobody; dragging the thumb does (user_input::MoveThumb).
#include <algorithm>

#include "platform/win32/common_controls.h"
#include "platform/win32/controls/window_classes.h"
#include "platform/win32/messages.h"

namespace window_manager {
namespace {

// Well defined even for a range whose minimum exceeds its maximum (the minimum wins).
int ClampToRange(int position, int rangeMin, int rangeMax) {
    return std::max(rangeMin, std::min(position, rangeMax));
}

void SetRange(HWND trackbar, std::optional<int> rangeMin, std::optional<int> rangeMax) {
    const bool moved = ReadControl(
        trackbar,
        [&](Window& w) {
            w.control.rangeMin = rangeMin.value_or(w.control.rangeMin);
            w.control.rangeMax = rangeMax.value_or(w.control.rangeMax);
            const int old = w.control.position;
            w.control.position = ClampToRange(old, w.control.rangeMin, w.control.rangeMax);
            return old != w.control.position;
        },
        false);
    NotifyDisplay(trackbar, WindowChange::TrackbarRange);
    if (moved) {
        NotifyDisplay(trackbar, WindowChange::TrackbarPosition);
    }
}

void SetPosition(HWND trackbar, LPARAM position) {
    WithWindow(trackbar, [position](Window& w) {
        w.control.position = ClampToRange(static_cast<int>(position), w.control.rangeMin, w.control.rangeMax);
        return true;
    });
    NotifyDisplay(trackbar, WindowChange::TrackbarPosition);
}

int Read(HWND trackbar, int ControlState::*field) {
    return ReadControl(
        trackbar, [field](Window& w) { return w.control.*field; }, 0);
}

} // namespace

LRESULT TrackbarProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case TBM_GETPOS:
        return Read(window, &ControlState::position);
    case TBM_GETRANGEMIN:
        return Read(window, &ControlState::rangeMin);
    case TBM_GETRANGEMAX:
        return Read(window, &ControlState::rangeMax);
    case TBM_SETPOS:
        SetPosition(window, lParam);
        return 0;
    case TBM_SETRANGE: // both ends as signed 16-bit words, so a range may start below zero
        SetRange(window, static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam)));
        return 0;
    case TBM_SETRANGEMIN:
        SetRange(window, static_cast<int>(lParam), std::nullopt);
        return 0;
    case TBM_SETRANGEMAX:
        SetRange(window, std::nullopt, static_cast<int>(lParam));
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace window_manager
