// Tab controls: a row of tabs and the selected one. The first tab inserted becomes the selected
// one; TCM_SETCURSEL notifies nobody, a person's choice does (user_input::ChooseTab).
#include "platform/win32/common_controls.h"
#include "platform/win32/controls/window_classes.h"
#include "platform/win32/messages.h"
#include "platform/win32/text_buffers.h"

namespace window_manager {
namespace {

// Answers the position the tab went in at, or -1 for a null record or a stale handle. Text is
// taken only with TCIF_TEXT and a non-null pszText, else the tab's text is empty; lParam is stored
// whatever the mask says.
LRESULT InsertItem(HWND tab, WPARAM index, LPARAM item) {
    const auto* record = reinterpret_cast<const TCITEMW*>(item);
    if (record == nullptr) {
        return -1;
    }
    ListItem entry{(record->mask & TCIF_TEXT) != 0 && record->pszText != nullptr ? record->pszText : u"",
                   record->lParam};
    const LRESULT at = ReadControl(
        tab,
        [&](Window& w) {
            auto& items = w.control.items;
            // An index past the end appends: with 3 tabs, index 10 inserts at 3.
            const size_t position = std::min<size_t>(index, items.size());
            items.insert(items.begin() + static_cast<ptrdiff_t>(position), std::move(entry));
            // A negative selection means no tab is selected, so the first tab inserted becomes
            // selected at 0. With selection 1, an insert at 0 moves it to 2 and an insert at 2
            // leaves it at 1.
            if (w.control.selection < 0) {
                w.control.selection = 0;
            } else if (static_cast<size_t>(w.control.selection) >= position) {
                ++w.control.selection; // the selected tab keeps its selection as it moves right
            }
            return static_cast<LRESULT>(position);
        },
        LRESULT{-1});
    NotifyDisplay(tab, WindowChange::TabItems);
    return at;
}

LRESULT GetItem(HWND tab, WPARAM index, LPARAM item) {
    auto* record = reinterpret_cast<TCITEMW*>(item);
    if (record == nullptr) {
        return FALSE;
    }
    return ReadControl(
        tab,
        [&](Window& w) {
            // WPARAM is unsigned, so a negative index from the caller wraps to a huge value and is
            // refused here.
            if (index >= w.control.items.size()) {
                return FALSE;
            }
            if ((record->mask & TCIF_TEXT) != 0) {
                CopyToBuffer(w.control.items[index].text, record->pszText, record->cchTextMax);
            }
            // lParam is filled whether or not TCIF_PARAM is in the mask.
            record->lParam = w.control.items[index].data;
            return TRUE;
        },
        FALSE);
}

// Answers the previous selection. An index past the last tab or a stale handle answers -1 and
// leaves the selection as it was.
LRESULT SetSelection(HWND tab, WPARAM index) {
    const LRESULT old = ReadControl(
        tab,
        [index](Window& w) {
            if (index >= w.control.items.size()) {
                return LRESULT{-1};
            }
            return static_cast<LRESULT>(std::exchange(w.control.selection, static_cast<int>(index)));
        },
        LRESULT{-1});
    NotifyDisplay(tab, WindowChange::TabSelection);
    return old;
}

} // namespace

LRESULT TabControlProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case TCM_GETITEMCOUNT:
        return ReadControl(
            window, [](Window& w) { return static_cast<LRESULT>(w.control.items.size()); }, 0);
    case TCM_INSERTITEMW:
        return InsertItem(window, wParam, lParam);
    case TCM_GETITEMW:
        return GetItem(window, wParam, lParam);
    case TCM_GETCURSEL:
        return ReadControl(
            window, [](Window& w) { return static_cast<LRESULT>(w.control.selection); }, -1);
    case TCM_SETCURSEL:
        return SetSelection(window, wParam);
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace window_manager
