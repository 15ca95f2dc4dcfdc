// The dialog operations the pages share, by control id. Numbers go in and out of edits as text;
// writing an edit's text makes the edit notify the dialog (which is how a page's slider reaches the
// driver through the edit's handler).
#pragma once

#include <string>

#include "platform/win32/user32.h"

class DialogControls {
public:
    explicit DialogControls(HWND dialog) : dialog_(dialog) {}

    bool Exists(int id) const { return GetDlgItem(dialog_, id) != nullptr; }
    void Enable(int id, bool enabled) const;
    bool IsEnabled(int id) const;
    void Destroy(int id) const;

    void Check(int id, bool checked) const;
    bool IsChecked(int id) const;

    void SetSigned(int id, LONG value) const;
    void SetUnsigned(int id, ULONG value) const;
    // The edit's text as a number; 0 when it holds none.
    LONG GetSigned(int id) const;
    ULONG GetUnsigned(int id) const;
    void SetText(int id, const std::string& text) const;
    std::string GetText(int id, size_t maximumChars) const;
    void LimitText(int id, int chars) const;

    // Trackbars: range and position, with redraw.
    void SetSliderRange(int id, LONG minimum, LONG maximum) const;
    void SetSliderPosition(int id, LONG position) const;
    LONG SliderPosition(int id) const;

    void SetSpinBuddy(int spinId, int editId) const;

private:
    HWND dialog_;
};
