// Window rectangles and coordinate conversion.
#include <algorithm>

#include "platform/win32/controls/window_classes.h"
#include "platform/win32/window_styles.h"
#include "platform/win32/windowing.h"

using namespace window_manager;

namespace {

// Where the window's client area starts on the screen: a child's rectangle is relative to its
// parent's client area, a top-level window's is already on the screen. Called with the table locked.
POINT ClientOriginLocked(const Window* window) {
    POINT origin{0, 0};
    while (window != nullptr) {
        origin.x += window->rect.left;
        origin.y += window->rect.top;
        window = (window->style & WS_CHILD) != 0 ? FindLocked(window->parent) : nullptr;
    }
    return origin;
}

// The screen origin of a window's client area; null stands for the screen itself.
std::optional<POINT> ClientOrigin(HWND window) {
    if (window == nullptr) {
        return POINT{0, 0};
    }
    return WithWindow(window, [](Window& w) { return ClientOriginLocked(&w); });
}

} // namespace

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL /*repaint*/) {
    const bool found = WithWindow(window, [&](Window& w) {
                           w.rect = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
                           return true;
                       }).has_value();
    if (found) {
        NotifyDisplay(window, WindowChange::Geometry);
    }
    return found ? TRUE : FALSE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto screen = WithWindow(window, [](Window& w) {
        const Window* parent = (w.style & WS_CHILD) != 0 ? FindLocked(w.parent) : nullptr;
        const POINT origin = ClientOriginLocked(parent);
        return RECT{w.rect.left + origin.x, w.rect.top + origin.y, w.rect.right + origin.x,
                    w.rect.bottom + origin.y};
    });
    if (!screen) {
        return FALSE;
    }
    *rect = *screen;
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto client = WithWindow(window, [](Window& w) {
        return RECT{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
    });
    if (!client) {
        return FALSE;
    }
    *rect = *client;
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    const auto fromOrigin = ClientOrigin(from);
    const auto toOrigin = ClientOrigin(to);
    if (!fromOrigin || !toOrigin) {
        return 0;
    }
    const int dx = fromOrigin->x - toOrigin->x;
    const int dy = fromOrigin->y - toOrigin->y;
    for (UINT i = 0; points != nullptr && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    SetLastError(ERROR_SUCCESS); // 0 offsets are a valid answer; the last error tells them apart
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

BOOL ScreenToClient(HWND window, POINT* point) {
    if (point == nullptr || window == nullptr) {
        return FALSE;
    }
    const auto origin = ClientOrigin(window);
    if (!origin) {
        return FALSE;
    }
    point->x -= origin->x;
    point->y -= origin->y;
    return TRUE;
}

BOOL InvalidateRect(HWND window, const RECT* /*rect*/, BOOL /*erase*/) {
    return window == nullptr || IsWindow(window) ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND window) {
    return IsWindow(window);
}
