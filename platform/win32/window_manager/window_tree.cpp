// The window tree: destruction, relations and class names.
#include "platform/win32/common_controls.h"
#include "platform/win32/controls/window_classes.h"
#include "platform/win32/messages.h"
#include "platform/win32/text_buffers.h"
#include "platform/win32/window_styles.h"
#include "platform/win32/windowing.h"

using namespace window_manager;

namespace {

enum class DestroyStart { Started, AlreadyDestroying, Refused };

// Marks the window in the same locked step that checks the mark, so a second call made during
// WM_DESTROY sees AlreadyDestroying. The desktop and stale handles are both Refused.
DestroyStart BeginDestroy(HWND window) {
    return ReadControl(
        window,
        [](Window& w) {
            if (w.kind == WindowKind::Desktop) {
                return DestroyStart::Refused;
            }
            return std::exchange(w.destroying, true) ? DestroyStart::AlreadyDestroying
                                                     : DestroyStart::Started;
        },
        DestroyStart::Refused);
}

std::vector<HWND> ChildrenOf(HWND window) {
    return ReadControl(
        window, [](Window& w) { return w.children; }, std::vector<HWND>{});
}

} // namespace

BOOL DestroyWindow(HWND window) {
    switch (BeginDestroy(window)) {
    case DestroyStart::Refused:
        // Only the live desktop gets ERROR_ACCESS_DENIED; a stale handle keeps the error its
        // lookup set.
        if (IsWindow(window)) {
            SetLastError(ERROR_ACCESS_DENIED);
        }
        return FALSE;
    case DestroyStart::AlreadyDestroying:
        return TRUE; // a WM_DESTROY handler asked again; the first call finishes the job
    case DestroyStart::Started:
        break;
    }
    // The window gets WM_DESTROY before its children are destroyed. The children are a copy,
    // because each EraseWindow removes the child from this window's list.
    SendMessageW(window, WM_DESTROY, 0, 0);
    for (HWND child : ChildrenOf(window)) {
        DestroyWindow(child);
    }
    // The backend hears of the destruction while the handle still resolves; EraseWindow then
    // invalidates it.
    if (DisplayBackend* backend = CurrentDisplayBackend()) {
        backend->WindowDestroyed(window);
    }
    EraseWindow(window);
    return TRUE;
}

BOOL IsWindow(HWND window) {
    // Locks the table directly instead of using WithWindow, so asking never sets the last error.
    auto lock = LockTable();
    return FindLocked(window) != nullptr ? TRUE : FALSE;
}

HWND GetParent(HWND window) {
    return ReadControl(
        window, [](Window& w) { return w.parent; }, HWND{});
}

HWND GetDesktopWindow() {
    // The screen the top-level windows are placed on; it lives as long as the process.
    static const HWND desktop = [] {
        auto window = std::make_unique<Window>();
        window->kind = WindowKind::Desktop;
        window->className = ClassOf(WindowKind::Desktop).name;
        window->style = WS_VISIBLE;
        window->rect = {0, 0, 1920, 1080};
        return InsertWindow(std::move(window));
    }();
    return desktop;
}

HWND GetWindow(HWND window, UINT relation) {
    // Answers the first child in creation order, or null when there are none.
    if (relation == GW_CHILD) {
        const std::vector<HWND> children = ChildrenOf(window);
        return children.empty() ? nullptr : children.front();
    }
    if (relation != GW_HWNDNEXT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A window without a parent yields no siblings, and the last sibling has no next one; both
    // answer null.
    const std::vector<HWND> siblings = ChildrenOf(GetParent(window));
    for (size_t i = 0; i + 1 < siblings.size(); ++i) {
        if (siblings[i] == window) {
            return siblings[i + 1];
        }
    }
    return nullptr;
}

int GetClassNameW(HWND window, LPWSTR buffer, int capacity) {
    return ReadControl(
        window, [&](Window& w) { return CopyToBuffer(w.className, buffer, capacity); }, 0);
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
    // Checks only the structure size; nothing is registered here.
    return init != nullptr && init->dwSize == sizeof(INITCOMMONCONTROLSEX) ? TRUE : FALSE;
}
