/*
 * Holds the fixed table of window classes and the lookups over it, plus the helpers controls use
 * to report to their parent and to the display. FindWindowClass matches a template's class name
 * regardless of ASCII case and never yields the desktop class; ClassOf maps a kind back to its
 * entry. The notify helpers send synchronously with SendMessageW, taking the id from GetDlgCtrlID
 * and the receiver from GetParent.
 */
#include "platform/win32/controls/window_classes.h"

#include <array>

#include "platform/win32/common_controls.h"
#include "platform/win32/dialogs.h"
#include "platform/win32/messages.h"
#include "platform/win32/windowing.h"

namespace window_manager {
namespace {

// The desktop entry is first, and ClassOf falls back to it for a kind with no entry.
constexpr std::array kClasses{
    WindowClass{u"#32769", WindowKind::Desktop, DefWindowProcW},
    WindowClass{kDialogClassName, WindowKind::Dialog, DialogProcedure},
    WindowClass{u"Button", WindowKind::Button, ButtonProcedure},
    WindowClass{u"Edit", WindowKind::Edit, EditProcedure},
    WindowClass{u"Static", WindowKind::Static, StaticProcedure},
    WindowClass{u"ComboBox", WindowKind::ComboBox, ComboBoxProcedure},
    WindowClass{TRACKBAR_CLASSW, WindowKind::Trackbar, TrackbarProcedure},
    WindowClass{UPDOWN_CLASSW, WindowKind::UpDown, UpDownProcedure},
    WindowClass{WC_TABCONTROLW, WindowKind::TabControl, TabControlProcedure},
};

// Only A to Z are folded; every other code unit, non-ASCII letters included, must match exactly.
char16_t AsciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool SameClassName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

const WindowClass* FindWindowClass(std::u16string_view name) {
    for (const WindowClass& windowClass : kClasses) {
        if (windowClass.kind != WindowKind::Desktop && SameClassName(windowClass.name, name)) {
            return &windowClass;
        }
    }
    return nullptr;
}

const WindowClass& ClassOf(WindowKind kind) {
    for (const WindowClass& windowClass : kClasses) {
        if (windowClass.kind == kind) {
            return windowClass;
        }
    }
    return kClasses.front();
}

void NotifyParentCommand(HWND control, WORD code) {
    const int id = GetDlgCtrlID(control);
    // The id is cut to its low 16 bits to fit beside the code in WPARAM.
    SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code),
                 reinterpret_cast<LPARAM>(control));
}

LRESULT NotifyParent(HWND control, UINT code, NMHDR& header) {
    // Whatever the caller put in these three fields is overwritten.
    header.hwndFrom = control;
    header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
    header.code = code;
    return SendMessageW(GetParent(control), WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

void NotifyParentScroll(HWND control, WORD code, int position) {
    const bool vertical = ReadControl(
        control,
        [](Window& w) {
            // A stale handle reads as horizontal.
            return w.kind == WindowKind::UpDown ||
                   (w.kind == WindowKind::Trackbar && (w.style & TBS_VERT) != 0);
        },
        false);
    // The position is cut to 16 bits, so -1 arrives as 65535.
    SendMessageW(GetParent(control), vertical ? WM_VSCROLL : WM_HSCROLL,
                 MAKEWPARAM(code, static_cast<WORD>(position)), reinterpret_cast<LPARAM>(control));
}

void NotifyDisplay(HWND window, WindowChange change) {
    if (DisplayBackend* backend = CurrentDisplayBackend()) {
        backend->WindowChanged(window, change);
    }
}

} // namespace window_manager
