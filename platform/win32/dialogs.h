// Dialogs from templates, modal and modeless, and the helpers that address a dialog's controls by id.
#pragma once

#include "platform/win32/resources.h"
#include "platform/win32/window_types.h"

// Creates the dialog and every control of its template (dialog units converted to pixels at 7x15
// pixels per 4x8 units), sends WM_INITDIALOG with `param` and the first tab stop (which a top-level
// dialog gives the focus unless its procedure answers FALSE), then shows the dialog if its template
// says WS_VISIBLE. Null with the last error set for an unknown module or template, an unknown
// control class or a stale parent.
HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc, LPARAM param);
HWND CreateDialogIndirectParamW(HINSTANCE instance, const DialogTemplate* dialog, HWND parent, DLGPROC proc,
                                LPARAM param);
// Modal: creates the dialog and delivers posted messages (through the display's loop when one is
// attached) until EndDialog; destroys the dialog and answers EndDialog's value. Headless, once
// nothing is queued nothing could end the dialog any more, so it ends with -1.
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const DialogTemplate* dialog, HWND parent, DLGPROC proc,
                                LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);

// The direct child with that id, or null.
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND window);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int capacity);
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int capacity);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// Reads the control's text as a number: blanks around it are allowed, a '-' only when signed.
// Anything else, no digits or a value that does not fit answers 0 with *translated FALSE.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
