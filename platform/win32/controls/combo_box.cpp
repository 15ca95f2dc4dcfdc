// Drop-down list combo boxes: a list of texts and the selected one. Nothing here notifies the
// parent; a person's choice does (user_input::ChooseComboItem).
#include "platform/win32/common_controls.h"
#include "platform/win32/controls/window_classes.h"
#include "platform/win32/messages.h"

namespace window_manager {
namespace {

// Entries are appended in order, never sorted, so the answer is the new entry's index: on a list
// of two it is 2. A null text adds an empty entry, and CB_ERR comes back only when the control
// cannot be read.
LRESULT AddString(HWND combo, LPARAM text) {
    const auto* chars = reinterpret_cast<LPCWSTR>(text);
    const LRESULT index = ReadControl(
        combo,
        [chars](Window& w) {
            w.control.items.push_back({chars != nullptr ? std::u16string(chars) : std::u16string()});
            return static_cast<LRESULT>(w.control.items.size() - 1);
        },
        CB_ERR);
    NotifyDisplay(combo, WindowChange::ComboItems);
    return index;
}

LRESULT ResetContent(HWND combo) {
    WithWindow(combo, [](Window& w) {
        w.control.items.clear();
        // A selection of -1 means none, so CB_GETCURSEL on an emptied list answers -1, the same
        // value as CB_ERR.
        w.control.selection = -1;
        return true;
    });
    NotifyDisplay(combo, WindowChange::ComboItems);
    return 0;
}

// An index outside the list (or -1) clears the selection and answers CB_ERR.
LRESULT SetSelection(HWND combo, WPARAM index) {
    const LRESULT result = ReadControl(
        combo,
        [index](Window& w) {
            // WPARAM is unsigned, so -1 arrives as the largest value and fails this test like any
            // index at or past the end; with three items, index 3 clears the selection too.
            const bool inside = index < w.control.items.size();
            w.control.selection = inside ? static_cast<int>(index) : -1;
            return inside ? static_cast<LRESULT>(index) : CB_ERR;
        },
        CB_ERR);
    // The display is told on every call, including one that only cleared the selection.
    NotifyDisplay(combo, WindowChange::ComboSelection);
    return result;
}

// Copies the whole entry and its terminator (the caller sized the buffer with CB_GETLBTEXTLEN).
LRESULT GetItemText(HWND combo, WPARAM index, LPARAM buffer, bool lengthOnly) {
    auto* out = reinterpret_cast<LPWSTR>(buffer);
    return ReadControl(
        combo,
        [&](Window& w) {
            // A length query never touches the buffer, so CB_GETLBTEXTLEN may pass null; an index
            // past the end answers CB_ERR for both queries.
            if (index >= w.control.items.size() || (!lengthOnly && out == nullptr)) {
                return CB_ERR;
            }
            const std::u16string& text = w.control.items[index].text;
            if (!lengthOnly) {
                // The write is the length plus one characters: for u"Auto" it is four letters and
                // then the terminator, and the answer is 4, which does not count the terminator.
                text.copy(out, text.size());
                out[text.size()] = u'\0';
            }
            return static_cast<LRESULT>(text.size());
        },
        CB_ERR);
}

} // namespace

LRESULT ComboBoxProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case CB_ADDSTRING:
        return AddString(window, lParam);
    case CB_GETCOUNT:
        return ReadControl(
            window, [](Window& w) { return static_cast<LRESULT>(w.control.items.size()); }, CB_ERR);
    case CB_GETCURSEL:
        return ReadControl(
            window, [](Window& w) { return static_cast<LRESULT>(w.control.selection); }, CB_ERR);
    case CB_GETLBTEXT:
        return GetItemText(window, wParam, lParam, false);
    case CB_GETLBTEXTLEN:
        return GetItemText(window, wParam, lParam, true);
    case CB_RESETCONTENT:
        return ResetContent(window);
    case CB_SETCURSEL:
        return SetSelection(window, wParam);
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace window_manager
