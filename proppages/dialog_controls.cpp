/*
 * Wraps one dialog window handle and performs each operation on the child control with the given
 * id, through Win32 dialog calls and control messages. Text crosses as UTF-16 to the window and
 * UTF-8 on the C++ side. Numbers use the dialog's own integer text conversion.
 */
#include "proppages/dialog_controls.h"

#include <vector>

#include "platform/win32/utf8.h"

void DialogControls::Enable(int id, bool enabled) const {
    EnableWindow(GetDlgItem(dialog_, id), enabled ? TRUE : FALSE);
}

bool DialogControls::IsEnabled(int id) const {
    HWND control = GetDlgItem(dialog_, id);
    // A control that is not found counts as disabled.
    return control && IsWindowEnabled(control);
}

void DialogControls::Destroy(int id) const {
    if (HWND control = GetDlgItem(dialog_, id))
        DestroyWindow(control);
}

void DialogControls::Check(int id, bool checked) const {
    CheckDlgButton(dialog_, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

bool DialogControls::IsChecked(int id) const {
    return IsDlgButtonChecked(dialog_, id) == BST_CHECKED;
}

void DialogControls::SetSigned(int id, LONG value) const {
    // With the signed flag, Windows shows the cast-back value with its sign, so -5 stays -5.
    SetDlgItemInt(dialog_, id, UINT(value), TRUE);
}

void DialogControls::SetUnsigned(int id, ULONG value) const {
    SetDlgItemInt(dialog_, id, value, FALSE);
}

LONG DialogControls::GetSigned(int id) const {
    BOOL translated = FALSE;
    const UINT value = GetDlgItemInt(dialog_, id, &translated, TRUE);
    return translated ? LONG(value) : 0;
}

ULONG DialogControls::GetUnsigned(int id) const {
    BOOL translated = FALSE;
    const UINT value = GetDlgItemInt(dialog_, id, &translated, FALSE);
    return translated ? value : 0;
}

void DialogControls::SetText(int id, const std::string& text) const {
    SetDlgItemTextW(dialog_, id, Utf8ToUtf16(text).c_str());
}

std::string DialogControls::GetText(int id, size_t maximumChars) const {
    // One extra slot holds the terminator. The returned count excludes it, so the view holds just
    // the text, cut at maximumChars.
    std::vector<char16_t> text(maximumChars + 1, u'\0');
    const UINT chars = GetDlgItemTextW(dialog_, id, text.data(), int(text.size()));
    return Utf16ToUtf8(std::u16string_view(text.data(), chars));
}

void DialogControls::LimitText(int id, int chars) const {
    SendDlgItemMessageW(dialog_, id, EM_LIMITTEXT, WPARAM(chars), 0);
}

void DialogControls::SetSliderRange(int id, LONG minimum, LONG maximum) const {
    // Each end whole: the packed form of the range keeps only 16 bits of each.
    SendDlgItemMessageW(dialog_, id, TBM_SETRANGEMIN, FALSE, LPARAM(minimum));
    // Only this second message redraws, so the control repaints once, with both ends set.
    SendDlgItemMessageW(dialog_, id, TBM_SETRANGEMAX, TRUE, LPARAM(maximum));
}

void DialogControls::SetSliderPosition(int id, LONG position) const {
    SendDlgItemMessageW(dialog_, id, TBM_SETPOS, TRUE, LPARAM(position));
}

LONG DialogControls::SliderPosition(int id) const {
    return LONG(SendDlgItemMessageW(dialog_, id, TBM_GETPOS, 0, 0));
}

void DialogControls::SetSpinBuddy(int spinId, int editId) const {
    // The buddy is passed as the edit's window handle, looked up by its id.
    SendDlgItemMessageW(dialog_, spinId, UDM_SETBUDDY, WPARAM(GetDlgItem(dialog_, editId)), 0);
}
