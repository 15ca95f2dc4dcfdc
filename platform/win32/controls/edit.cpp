// Edits: any change of text, by a program or a person, is announced to the parent with EN_CHANGE.
// The text limit and ES_NUMBER only restrict what a person types (user_input::TypeText).
#include "platform/win32/common_controls.h"
#include "platform/win32/controls/window_classes.h"
#include "platform/win32/messages.h"

namespace window_manager {
namespace {

// A limit of 0 means "as much as the control can hold".
constexpr UINT kLargestLimit = 0x7FFFFFFE;

void SetLimit(HWND edit, WPARAM limit) {
    WithWindow(edit, [limit](Window& w) {
        w.control.textLimit = limit == 0 || limit > kLargestLimit ? kLargestLimit : static_cast<UINT>(limit);
        return true;
    });
    NotifyDisplay(edit, WindowChange::EditLimit);
}

} // namespace

LRESULT EditProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETTEXT: {
        const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
        NotifyParentCommand(window, EN_CHANGE);
        return result;
    }
    case EM_LIMITTEXT:
        SetLimit(window, wParam);
        return 0;
    case EM_GETLIMITTEXT:
        return ReadControl(
            window, [](Window& w) { return w.control.textLimit; }, 0U);
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace window_manager
