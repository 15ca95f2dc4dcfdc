// Window messages and their delivery. SendMessageW delivers at once on the calling thread;
// PostMessageW queues the message for the modal loop (or the display's loop) to deliver later.
#pragma once

#include "platform/win32/window_types.h"

inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr UINT WM_USER = 0x0400;

// A message as a message loop takes it from a queue.
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

// A dialog's default button: DM_GETDEFID answers MAKELONG(id, DC_HASDEFID), or 0 for none. The
// default handling names the dialog's first BS_DEFPUSHBUTTON; a procedure may answer otherwise.
inline constexpr UINT DM_GETDEFID = WM_USER + 0;
inline constexpr WORD DC_HASDEFID = 0x534B;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// Scroll codes an up-down control sends its parent after its position moved.
inline constexpr WORD SB_THUMBPOSITION = 4;
inline constexpr WORD SB_ENDSCROLL = 8;

// Delivers the message to the window's procedure and answers its result; 0 for a stale handle.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues the message; may be called from any thread. FALSE for a stale handle.
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The default handling: window text (WM_SETTEXT, WM_GETTEXT, WM_GETTEXTLENGTH) and WM_CLOSE
// (destroys the window); 0 for everything else.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
