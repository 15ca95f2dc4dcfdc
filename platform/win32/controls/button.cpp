// Buttons: push buttons notify, auto check boxes toggle, auto radio buttons keep one checked per
// group, group boxes only frame. BM_SETCHECK changes the state without telling the parent.
#include "platform/win32/common_controls.h"
#include "platform/win32/controls/window_classes.h"
#include "platform/win32/messages.h"
#include "platform/win32/window_manager/dialog_navigation.h"
#include "platform/win32/window_styles.h"

namespace window_manager {
namespace {

DWORD ButtonType(HWND button) {
    return ReadControl(
        button, [](Window& w) { return w.style & BS_TYPEMASK; }, DWORD{BS_PUSHBUTTON});
}

void SetCheck(HWND button, UINT check) {
    const bool changed = ReadControl(
        button,
        [check](Window& w) {
            const bool differs = w.control.check != check;
            w.control.check = check;
            return differs;
        },
        false);
    if (changed) {
        NotifyDisplay(button, WindowChange::Check);
    }
}

// The other auto radio buttons of the button's group (dialog_navigation.h says which those are).
std::vector<HWND> RadioGroupPeers(HWND button) {
    std::vector<HWND> peers;
    for (HWND peer : GroupOf(button)) {
        const bool radio = ReadControl(
            peer,
            [](Window& w) {
                return w.kind == WindowKind::Button && (w.style & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
            },
            false);
        if (peer != button && radio) {
            peers.push_back(peer);
        }
    }
    return peers;
}

void Click(HWND button) {
    switch (ButtonType(button)) {
    case BS_AUTOCHECKBOX:
        SetCheck(button, ReadControl(
                             button, [](Window& w) { return w.control.check; }, 0U) == BST_CHECKED
                             ? BST_UNCHECKED
                             : BST_CHECKED);
        break;
    case BS_AUTORADIOBUTTON:
        for (HWND peer : RadioGroupPeers(button)) {
            SetCheck(peer, BST_UNCHECKED);
        }
        SetCheck(button, BST_CHECKED);
        break;
    case BS_GROUPBOX:
        return; // a frame, nothing to click
    default:
        break;
    }
    NotifyParentCommand(button, BN_CLICKED);
}

} // namespace

LRESULT ButtonProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case BM_GETCHECK:
        return ReadControl(
            window, [](Window& w) { return w.control.check; }, 0U);
    case BM_SETCHECK:
        SetCheck(window, static_cast<UINT>(wParam));
        return 0;
    case BM_CLICK:
        Click(window);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace window_manager
