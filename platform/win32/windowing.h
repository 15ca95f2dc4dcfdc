// Windows: their tree, state, geometry and text. A stale or invented handle is refused: the
// function answers FALSE, 0 or null and sets ERROR_INVALID_WINDOW_HANDLE.
//
// Geometry: a child window's rectangle is kept in its parent's client coordinates, a top-level
// window's in screen coordinates. A window has no frame here, so its client area is the whole
// window.
#pragma once

#include "platform/win32/window_types.h"

// Destroys the window and its children: WM_DESTROY to the window, then to its children, after
// which every one of their handles is invalid. A child is removed from its parent. A top-level
// window created with a parent (its owner) counts among the owner's windows and goes with it.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
HWND GetParent(HWND window);
HWND GetDesktopWindow();
// GW_CHILD: the first child in creation order; GW_HWNDNEXT: the next sibling.
HWND GetWindow(HWND window, UINT relation);
// Copies the class name (terminated, truncated to capacity - 1) and answers its length.
int GetClassNameW(HWND window, LPWSTR buffer, int capacity);

// The keyboard focus: one window at a time, or none. SetFocus sends WM_KILLFOCUS to the window
// losing it (wParam: the one gaining it) and WM_SETFOCUS to the one gaining it (wParam: the one
// losing it), and answers the window that had it; nothing is sent when the focus stays where it
// is. Null takes the focus away. A destroyed window loses the focus with its handle.
HWND SetFocus(HWND window);
HWND GetFocus();

// Answers whether the window was disabled before the call.
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
// Answers whether the window was visible before the call.
BOOL ShowWindow(HWND window, int command);
// The window's own WS_VISIBLE; a page's controls stay "visible" while the page is hidden.
BOOL IsWindowVisible(HWND window);

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
// Converts points between the client coordinates of two windows (null: the screen). Answers the
// horizontal offset in the low word and the vertical one in the high word.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
BOOL ScreenToClient(HWND window, POINT* point);
// Painting is the display's business; these only check the handle.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND window);

// GWL_STYLE, GWL_EXSTYLE, GWLP_USERDATA, GWLP_ID; dialogs also DWLP_MSGRESULT and DWLP_USER.
// Set answers the previous value; an unknown index answers 0 with ERROR_INVALID_INDEX.
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrW(HWND window, int index);

// Window text, through WM_SETTEXT / WM_GETTEXT so that controls react as they do to the messages.
// The A forms use UTF-8; their truncation never splits a character.
BOOL SetWindowTextW(HWND window, LPCWSTR text);
BOOL SetWindowTextA(HWND window, LPCSTR text);
int GetWindowTextW(HWND window, LPWSTR buffer, int capacity);
int GetWindowTextA(HWND window, LPSTR buffer, int capacity);
int GetWindowTextLengthW(HWND window);
