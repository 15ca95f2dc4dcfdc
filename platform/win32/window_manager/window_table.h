// The window records and the handle table. Internal to the window manager.
//
// One lock guards the table and every record in it. It is taken only inside WithWindow and the
// table functions below and is never held while a message is delivered or the display is told
// about a change, so a window procedure may call back into the window manager freely.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/win32/last_error.h"
#include "platform/win32/window_types.h"

namespace window_manager {

// The classes this window manager knows; each has its procedure (window_classes.h).
enum class WindowKind { Desktop, Dialog, Button, Edit, Static, ComboBox, Trackbar, UpDown, TabControl };

struct DialogState {
    DLGPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    LONG_PTR messageResult = 0; // DWLP_MSGRESULT: what the procedure answers a notification
    LONG_PTR user = 0;          // DWLP_USER
    // The modal loop's end: set by EndDialog.
    bool ended = false;
    INT_PTR result = 0;
};

struct ListItem {
    std::u16string text;
    LPARAM data = 0;
};

// The state of each control class; a window uses the one of its kind.
struct ControlState {
    UINT check = 0;         // buttons: BST_*
    UINT textLimit = 30000; // edits: the most characters a person may type
    HICON icon = nullptr;   // icon statics
    // Combo boxes and tab controls: their entries and the selected one (-1: none).
    std::vector<ListItem> items;
    int selection = -1;
    // Trackbars: the range and the thumb. Up-down controls: rangeMin is the lower end and
    // rangeMax the upper one (the up arrow moves towards it), which need not be the larger.
    int rangeMin = 0;
    int rangeMax = 100;
    int position = 0;
    // Trackbars: the keyboard's steps, 0 for the default (a line of 1, a page of a fifth of the
    // range).
    int lineSize = 0;
    int pageSize = 0;
    HWND buddy = nullptr; // up-down controls: the edit that shows the position
};

struct Window {
    // Identity and place in the tree; children in creation (and tab) order.
    WindowKind kind = WindowKind::Static;
    const char16_t* className = u"";
    HWND parent = nullptr;
    std::vector<HWND> children;
    int id = 0;
    // What every window has.
    DWORD style = 0;
    DWORD exStyle = 0;
    LONG_PTR userData = 0;
    RECT rect{}; // in the parent's client coordinates for a WS_CHILD window, else the screen's
    std::u16string text;
    bool destroying = false; // DestroyWindow has started on it
    DialogState dialog;
    ControlState control;
};

// Adds the window to the table (and to its parent's children) and answers its new handle.
HWND InsertWindow(std::unique_ptr<Window> window);
// Removes the window from the table and from its parent; its handle and every copy of it become
// invalid.
void EraseWindow(HWND handle);

// The lock and the lookup; use WithWindow.
std::unique_lock<std::mutex> LockTable();
Window* FindLocked(HWND handle);

// Runs `action` on the live window under the lock and answers its result; for a stale handle
// answers nothing and sets ERROR_INVALID_WINDOW_HANDLE.
template <class Action> auto WithWindow(HWND handle, Action&& action) {
    using Result = std::invoke_result_t<Action, Window&>;
    auto lock = LockTable();
    Window* window = FindLocked(handle);
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return std::optional<Result>();
    }
    return std::optional<Result>(action(*window));
}

} // namespace window_manager
