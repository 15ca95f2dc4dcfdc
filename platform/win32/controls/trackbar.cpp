// Trackbars: a range and a thumb always inside it, and the steps the keyboard moves it by. Setting
// the range or the position notifies nobody; dragging the thumb or a key does (user_input).
#include <algorithm>
#include <cstdint>
#include <cstdlib>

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

// The step a key moves the thumb by: the program's, or the default.
LRESULT StepSize(HWND trackbar, int ControlState::*field) {
    return ReadControl(
        trackbar,
        [field](Window& w) {
            if (w.control.*field > 0) {
                return w.control.*field;
            }
            if (field != &ControlState::pageSize) {
                return 1;
            }
            const int64_t fifth = std::abs(int64_t{w.control.rangeMax} - w.control.rangeMin) / 5;
            return static_cast<int>(std::clamp<int64_t>(fifth, 1, INT32_MAX));
        },
        0);
}

// A size below 1 brings the default back. Answers the step in effect before.
LRESULT SetStepSize(HWND trackbar, int ControlState::*field, LPARAM size) {
    const LRESULT before = StepSize(trackbar, field);
    WithWindow(trackbar, [field, size](Window& w) {
        w.control.*field = static_cast<int>(std::clamp<LPARAM>(size, 0, INT32_MAX));
        return true;
    });
    NotifyDisplay(trackbar, WindowChange::TrackbarRange); // the display's page step follows
    return before;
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
    case TBM_GETPAGESIZE:
        return StepSize(window, &ControlState::pageSize);
    case TBM_SETPAGESIZE:
        return SetStepSize(window, &ControlState::pageSize, lParam);
    case TBM_GETLINESIZE:
        return StepSize(window, &ControlState::lineSize);
    case TBM_SETLINESIZE:
        return SetStepSize(window, &ControlState::lineSize, lParam);
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace window_manager
