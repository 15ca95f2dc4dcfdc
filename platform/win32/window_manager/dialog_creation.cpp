// Dialogs from templates: the dialog window, its controls, WM_INITDIALOG, and the modal loop.
#include <cmath>

#include "platform/win32/common_controls.h"
#include "platform/win32/controls/window_classes.h"
#include "platform/win32/dialogs.h"
#include "platform/win32/messages.h"
#include "platform/win32/resource_loading.h"
#include "platform/win32/resource_lookup.h"
#include "platform/win32/window_manager/dialog_navigation.h"
#include "platform/win32/window_styles.h"
#include "platform/win32/windowing.h"

using namespace window_manager;

namespace {

// Dialog units to pixels: a fixed font of 7x15 pixels per 4x8 units, roomy enough for the display's
// text to fit where the template's author expected it.
constexpr int kPixelsPerFourUnitsX = 7;
constexpr int kPixelsPerEightUnitsY = 15;

int UnitsToPixelsX(int units) {
    return static_cast<int>(std::lround(units * kPixelsPerFourUnitsX / 4.0));
}
int UnitsToPixelsY(int units) {
    return static_cast<int>(std::lround(units * kPixelsPerEightUnitsY / 8.0));
}

RECT PixelRect(int x, int y, int cx, int cy) {
    const int left = UnitsToPixelsX(x);
    const int top = UnitsToPixelsY(y);
    return {left, top, left + UnitsToPixelsX(cx), top + UnitsToPixelsY(cy)};
}

HWND Announce(HWND window) {
    if (DisplayBackend* backend = CurrentDisplayBackend()) {
        backend->WindowCreated(window);
    }
    return window;
}

// Classes start with the state the platform gives them.
void ApplyClassDefaults(Window& window) {
    if (window.kind == WindowKind::UpDown) {
        window.control.rangeMin = 100; // lower end above the upper: the up arrow counts down
        window.control.rangeMax = 0;
    }
}

HWND CreateControl(HWND dialog, HINSTANCE instance, const DialogItemTemplate& item) {
    const WindowClass* windowClass = FindWindowClass(item.className);
    auto window = std::make_unique<Window>();
    window->kind = windowClass->kind;
    window->className = windowClass->name;
    window->parent = dialog;
    window->id = item.id;
    window->style = item.style | WS_CHILD;
    window->exStyle = item.exStyle;
    window->rect = PixelRect(item.x, item.y, item.cx, item.cy);
    window->text = item.text != nullptr ? item.text : u"";
    ApplyClassDefaults(*window);
    if (window->kind == WindowKind::Static && (item.style & SS_TYPEMASK) == SS_ICON && item.icon != 0) {
        window->control.icon = LoadIconW(instance, MAKEINTRESOURCEW(static_cast<uintptr_t>(item.icon)));
    }
    return Announce(InsertWindow(std::move(window)));
}

HWND CreateDialogWindow(HINSTANCE instance, const DialogTemplate& dialog, HWND parent, DLGPROC proc) {
    auto window = std::make_unique<Window>();
    window->kind = WindowKind::Dialog;
    window->className = kDialogClassName;
    window->parent = parent;
    window->style = dialog.style & ~WS_VISIBLE; // shown once WM_INITDIALOG has set it up
    window->rect = PixelRect(0, 0, dialog.cx, dialog.cy);
    window->text = dialog.caption != nullptr ? dialog.caption : u"";
    window->dialog.proc = proc;
    window->dialog.instance = instance;
    return Announce(InsertWindow(std::move(window)));
}

// Checked before anything is created, so that a bad template leaves nothing behind.
bool AllClassesKnown(const DialogTemplate& dialog) {
    for (const DialogItemTemplate& item : dialog.items) {
        if (item.className == nullptr || FindWindowClass(item.className) == nullptr) {
            return false;
        }
    }
    return true;
}

bool DialogEnded(HWND dialog) {
    return ReadControl(
        dialog, [](Window& w) { return w.dialog.ended; }, true);
}

// Delivers posted messages until EndDialog (or the dialog's destruction). Headless, an empty queue
// means nothing can end the dialog any more, so the loop ends it rather than spin forever.
void RunModalLoop(HWND dialog) {
    const auto finished = [dialog] { return DialogEnded(dialog); };
    while (!finished()) {
        if (DeliverPostedMessages() > 0) {
            continue;
        }
        if (DisplayBackend* backend = CurrentDisplayBackend()) {
            backend->RunModalLoop(finished);
        } else {
            EndDialog(dialog, -1);
        }
    }
}

} // namespace

HWND CreateDialogIndirectParamW(HINSTANCE instance, const DialogTemplate* dialog, HWND parent, DLGPROC proc,
                                LPARAM param) {
    if (dialog == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (parent != nullptr && !IsWindow(parent)) {
        return nullptr;
    }
    if (!AllClassesKnown(*dialog)) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    const HWND window = CreateDialogWindow(instance, *dialog, parent, proc);
    for (const DialogItemTemplate& item : dialog->items) {
        CreateControl(window, instance, item);
    }
    const HWND firstStop = NextTabStop(window, nullptr, false);
    const LRESULT wantsFocusSet =
        SendMessageW(window, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstStop), param);
    if (!IsWindow(window)) {
        return nullptr; // the procedure destroyed it while setting it up
    }
    // A procedure that answers FALSE has placed the focus itself. A child dialog leaves the focus
    // to the dialog it is part of.
    if (wantsFocusSet != 0 && (dialog->style & WS_CHILD) == 0 && IsWindow(firstStop)) {
        SetFocus(firstStop);
    }
    if ((dialog->style & WS_VISIBLE) != 0) {
        ShowWindow(window, SW_SHOW);
    }
    return window;
}

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
    if (!IS_INTRESOURCE(templateName)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND); // templates are named by number only
        return nullptr;
    }
    const int id = static_cast<int>(reinterpret_cast<uintptr_t>(templateName));
    const DialogTemplate* dialog = FindDialogResource(instance, id);
    if (dialog == nullptr) {
        return nullptr;
    }
    return CreateDialogIndirectParamW(instance, dialog, parent, proc, param);
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const DialogTemplate* dialog, HWND parent, DLGPROC proc,
                                LPARAM param) {
    const HWND window = CreateDialogIndirectParamW(instance, dialog, parent, proc, param);
    if (window == nullptr) {
        return -1;
    }
    ShowWindow(window, SW_SHOW);
    RunModalLoop(window);
    const INT_PTR result = ReadControl(
        window, [](Window& w) { return w.dialog.result; }, INT_PTR{-1});
    DestroyWindow(window);
    return result;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
    const bool isDialog = ReadControl(
        dialog,
        [result](Window& w) {
            if (w.kind != WindowKind::Dialog) {
                return false;
            }
            w.dialog.ended = true;
            w.dialog.result = result;
            return true;
        },
        false);
    if (!isDialog) {
        return FALSE;
    }
    ShowWindow(dialog, SW_HIDE);
    return TRUE;
}
