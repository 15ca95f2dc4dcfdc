// The tab order and the groups of a dialog's keyboard interface.
#include "platform/win32/window_manager/dialog_navigation.h"

#include <algorithm>

#include "platform/win32/common_controls.h"
#include "platform/win32/window_manager/window_table.h"
#include "platform/win32/window_styles.h"

namespace window_manager {
namespace {

// A control as the tab order sees it, copied under the table lock.
struct OrderedControl {
    HWND handle;
    WindowKind kind;
    // Style and check are copied so that IsTabStop can test them after the table lock is released.
    DWORD style;
    UINT check;
    bool usable; // enabled and shown, and so is every container between it and the root
};

bool ShownAndEnabled(DWORD style) {
    return (style & WS_VISIBLE) != 0 && (style & WS_DISABLED) == 0;
}

// Only child windows that are dialogs or carry WS_EX_CONTROLPARENT are walked into; their controls
// join the parent's tab order in the container's place, and the container itself is never a stop.
bool IsContainer(const Window& window) {
    return (window.style & WS_CHILD) != 0 &&
           (window.kind == WindowKind::Dialog || (window.exStyle & WS_EX_CONTROLPARENT) != 0);
}

// Group boxes and every kind not listed, statics among them, never take the focus.
bool TakesFocus(WindowKind kind, DWORD style) {
    switch (kind) {
    case WindowKind::Button:
        return (style & BS_TYPEMASK) != BS_GROUPBOX;
    case WindowKind::Edit:
    case WindowKind::ComboBox:
    case WindowKind::Trackbar:
    case WindowKind::UpDown:
    case WindowKind::TabControl:
        return true;
    default:
        return false;
    }
}

bool IsAutoRadio(WindowKind kind, DWORD style) {
    return kind == WindowKind::Button && (style & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
}

// Called with the table locked.
void CollectLocked(const Window& container, bool usable, std::vector<OrderedControl>& order) {
    // Depth-first in the children's order, so a nested container's controls sit where the
    // container sits among its siblings.
    for (HWND child : container.children) {
        const Window* window = FindLocked(child);
        if (window == nullptr) {
            continue;
        }
        // Usability passes down: a control in a hidden or disabled container stays in the order
        // but is not usable, even when it is shown and enabled itself.
        const bool childUsable = usable && ShownAndEnabled(window->style);
        if (IsContainer(*window)) {
            CollectLocked(*window, childUsable, order);
        } else {
            order.push_back({child, window->kind, window->style, window->control.check, childUsable});
        }
    }
}

// Every control of `root` (containers walked into) in tab order.
std::vector<OrderedControl> TabOrder(HWND root) {
    // The lock is held only while copying; the caller walks the copy afterwards.
    auto lock = LockTable();
    std::vector<OrderedControl> order;
    if (const Window* window = FindLocked(root)) {
        CollectLocked(*window, true, order);
    }
    return order;
}

// Whether another auto radio button of the radio's group is checked and could take the focus.
bool GroupHasCheckedStop(HWND radio) {
    // GroupOf takes the table lock itself, so it is called before this function locks again.
    const std::vector<HWND> group = GroupOf(radio);
    auto lock = LockTable();
    return std::any_of(group.begin(), group.end(), [radio](HWND peer) {
        const Window* window = FindLocked(peer);
        return peer != radio && window != nullptr && IsAutoRadio(window->kind, window->style) &&
               window->control.check == BST_CHECKED && ShownAndEnabled(window->style) &&
               (window->style & WS_TABSTOP) != 0;
    });
}

bool IsTabStop(const OrderedControl& control) {
    if (!control.usable || (control.style & WS_TABSTOP) == 0 || !TakesFocus(control.kind, control.style)) {
        return false;
    }
    // An auto radio button is a stop when it is checked, or when no other checked stop exists in
    // its group: of radios A, B (checked) and C, only B is a stop; with none checked, each one is.
    return !IsAutoRadio(control.kind, control.style) || control.check == BST_CHECKED ||
           !GroupHasCheckedStop(control.handle);
}

// The index `steps` places from `start` in a ring of `count`.
size_t RingIndex(ptrdiff_t start, ptrdiff_t steps, size_t count) {
    // Adding ring before the second modulo makes negative sums wrap: in a ring of 3, start -1 with
    // one step gives 0, and start 0 one step back gives ((-1 % 3) + 3) % 3 = 2. count must not be
    // 0; WalkRing never calls this on an empty ring.
    const auto ring = static_cast<ptrdiff_t>(count);
    return static_cast<size_t>(((start + steps) % ring + ring) % ring);
}

// From `start` (an index, or -1 / count for "before the first" / "after the last"), the first
// entry one or more steps away that `wanted` accepts; null when the ring has none.
template <class Entry, class Wanted>
HWND WalkRing(const std::vector<Entry>& ring, ptrdiff_t start, bool backwards, Wanted&& wanted) {
    // Steps 1 to size visit every entry once, with the start's own entry last, so a lone stop is
    // found again from itself; from -1 or size, the walk covers the whole ring beginning at one
    // end.
    for (size_t step = 1; step <= ring.size(); ++step) {
        const auto offset = static_cast<ptrdiff_t>(step);
        const Entry& entry = ring[RingIndex(start, backwards ? -offset : offset, ring.size())];
        if (wanted(entry)) {
            return entry.handle;
        }
    }
    return nullptr;
}

} // namespace

HWND KeyboardRoot(HWND window) {
    auto lock = LockTable();
    const Window* at = FindLocked(window);
    if (at == nullptr) {
        return nullptr;
    }
    HWND root = window;
    // Climbs while the current window is a child whose parent exists and is not the desktop; the
    // last window reached is the root, so a window without WS_CHILD is its own root.
    for (const Window* parent = FindLocked(at->parent);
         (at->style & WS_CHILD) != 0 && parent != nullptr && parent->kind != WindowKind::Desktop;
         parent = FindLocked(at->parent)) {
        root = at->parent;
        at = parent;
    }
    return root;
}

HWND NextTabStop(HWND root, HWND from, bool backwards) {
    const std::vector<OrderedControl> order = TabOrder(root);
    if (order.empty()) {
        return nullptr;
    }
    const auto found = std::find_if(order.begin(), order.end(),
                                    [from](const OrderedControl& control) { return control.handle == from; });
    // When from is not in the order (null, or not a control of root), the walk starts before the
    // first control, or after the last when going backwards, and so finds the first or last stop.
    const ptrdiff_t start = found != order.end() ? found - order.begin()
                            : backwards          ? static_cast<ptrdiff_t>(order.size())
                                                 : -1;
    return WalkRing(order, start, backwards, IsTabStop);
}

std::vector<HWND> GroupOf(HWND control) {
    auto lock = LockTable();
    const Window* self = FindLocked(control);
    const Window* parent = self != nullptr ? FindLocked(self->parent) : nullptr;
    if (parent == nullptr) {
        return self != nullptr ? std::vector<HWND>{control} : std::vector<HWND>{};
    }
    const std::vector<HWND>& siblings = parent->children;
    const auto selfAt = std::find(siblings.begin(), siblings.end(), control);
    if (selfAt == siblings.end()) {
        return {control}; // being destroyed: already gone from its parent
    }
    auto first = static_cast<size_t>(selfAt - siblings.begin());
    // Walks back to the nearest sibling with WS_GROUP, or to the first sibling, which starts a
    // group either way.
    while (first > 0 && (FindLocked(siblings[first])->style & WS_GROUP) == 0) {
        --first;
    }
    std::vector<HWND> group;
    // The group runs up to the next sibling with WS_GROUP, or to the last sibling.
    for (size_t i = first; i < siblings.size(); ++i) {
        if (i > first && (FindLocked(siblings[i])->style & WS_GROUP) != 0) {
            break;
        }
        group.push_back(siblings[i]);
    }
    return group;
}

HWND NextButtonInGroup(HWND button, bool backwards) {
    struct Member {
        HWND handle;
        bool eligible;
    };
    const std::vector<HWND> group = GroupOf(button);
    std::vector<Member> members;
    {
        auto lock = LockTable();
        for (HWND peer : group) {
            const Window* window = FindLocked(peer);
            // Only shown, enabled buttons that take the focus are eligible; other controls in the
            // group keep their places in the ring but are skipped.
            members.push_back({peer, window != nullptr && window->kind == WindowKind::Button &&
                                         TakesFocus(window->kind, window->style) &&
                                         ShownAndEnabled(window->style)});
        }
    }
    const auto at = std::find_if(members.begin(), members.end(),
                                 [button](const Member& member) { return member.handle == button; });
    if (at == members.end()) {
        return nullptr;
    }
    const HWND next = WalkRing(members, at - members.begin(), backwards,
                               [](const Member& member) { return member.eligible; });
    // When no other member qualifies, the walk comes back to the button itself, which is answered
    // as null: the focus has nowhere to move.
    return next != button ? next : nullptr;
}

} // namespace window_manager
