// The handle and scalar types of windows and messages, the packing helpers (LOWORD, MAKEWPARAM ...)
// and the records controls send with WM_NOTIFY.
//
// Threads: windows belong to one GUI thread. Every function of the window manager is meant to be
// called from that thread (PostMessageW excepted); the state is still kept under one lock so that a
// stray call from elsewhere cannot race, and the lock is never held while a message is delivered.
#pragma once

#include <cstdint>

#include "platform/common/geometry.h"
#include "platform/win32/types.h"

// A window: an opaque value made of a table index and the slot's generation. It is never
// dereferenced; a destroyed or invented handle is recognised as such and refused.
struct HWND__;
using HWND = HWND__*;
// An icon loaded from a module's resources; opaque like HWND.
struct HICON__;
using HICON = HICON__*;
using HINSTANCE = HMODULE;

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;

// A dialog's procedure: answers TRUE when it handled the message, FALSE for the default handling.
// Called on the GUI thread, from whatever sent the message (a program's SendMessageW, user input,
// the modal loop or the display's loop delivering a posted message).
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// Resource names: a small integer id passed where a name is expected.
inline LPWSTR MAKEINTRESOURCEW(uintptr_t id) {
    return reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(static_cast<WORD>(id)));
}
inline bool IS_INTRESOURCE(const void* name) {
    return (reinterpret_cast<uintptr_t>(name) >> 16) == 0;
}

constexpr WORD LOWORD(uintptr_t value) {
    return static_cast<WORD>(value & 0xFFFF);
}
constexpr WORD HIWORD(uintptr_t value) {
    return static_cast<WORD>((value >> 16) & 0xFFFF);
}
constexpr LONG MAKELONG(uintptr_t low, uintptr_t high) {
    return static_cast<LONG>(static_cast<DWORD>(LOWORD(low)) | (static_cast<DWORD>(LOWORD(high)) << 16));
}
constexpr WPARAM MAKEWPARAM(uintptr_t low, uintptr_t high) {
    return static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(low, high)));
}
constexpr LPARAM MAKELPARAM(uintptr_t low, uintptr_t high) {
    return static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(low, high)));
}

// The header of every WM_NOTIFY: which control, its id, and the notification code.
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};

// UDN_DELTAPOS: the position before the change and the change the arrow asks for.
struct NMUPDOWN {
    NMHDR hdr;
    int iPos;
    int iDelta;
};

// A tab: TCIF_TEXT in mask says pszText (and, when reading, cchTextMax) is used.
struct TCITEMW {
    UINT mask;
    DWORD dwState;
    DWORD dwStateMask;
    LPWSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
};

struct INITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC; // ICC_* classes to make available
};
