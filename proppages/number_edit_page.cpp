/*
 * Routes a number-edit page's dialog messages: setup and commands go to the page class's hooks,
 * and slider and spin notifications become new text for the one edit.
 */
#include "proppages/number_edit_page.h"

INT_PTR CNumberEditPage::OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const DialogControls dialog(window);
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(dialog);
        return TRUE;
    case WM_COMMAND:
        OnCommand(dialog, LOWORD(wParam));
        return TRUE;
    case WM_HSCROLL: {
        const auto slider = reinterpret_cast<HWND>(lParam);
        // Acts on the scroll only when it comes from this page's slider and sliderMoves_ reports
        // the position as new.
        const LONG position = dialog.SliderPosition(numberEdit_.slider);
        if (GetDlgCtrlID(slider) == numberEdit_.slider &&
            sliderMoves_.IsNewPosition(slider, LOWORD(wParam), position))
            dialog.SetUnsigned(numberEdit_.edit, ULONG(position));
        return TRUE;
    }
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && header->code == UDN_DELTAPOS && int(header->idFrom) == numberEdit_.spin) {
            const auto* change = reinterpret_cast<const NMUPDOWN*>(lParam);
            // The arithmetic is unsigned: edit 5 with iDelta -1 gives 5 + 1 = 6, while edit 0 with
            // iDelta 1 wraps to 4294967295.
            dialog.SetUnsigned(numberEdit_.edit,
                               dialog.GetUnsigned(numberEdit_.edit) - ULONG(change->iDelta));
        }
        return TRUE;
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}
