// Sending, posting and the default handling of messages.
#include <atomic>
#include <deque>
#include <mutex>

#include "platform/win32/controls/window_classes.h"
#include "platform/win32/display_backend.h"
#include "platform/win32/messages.h"
#include "platform/win32/text_buffers.h"
#include "platform/win32/windowing.h"

namespace window_manager {
namespace {

// A message waiting to be delivered; the handle is stored as posted and is checked again only when
// the message is delivered.
struct PostedMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// One queue for the whole process, first in first out; the mutex lets PostMessageW be called from
// any thread while DeliverPostedMessages drains the queue.
struct PostedQueue {
    std::mutex lock; // guards messages
    std::deque<PostedMessage> messages;
};

PostedQueue& ThePostedQueue() {
    static PostedQueue queue;
    return queue;
}

// Takes the oldest message and drops the lock before returning, so the message is then sent
// without the queue lock held and a handler that posts again neither deadlocks nor loses its
// message.
std::optional<PostedMessage> TakePosted() {
    PostedQueue& queue = ThePostedQueue();
    std::lock_guard lock(queue.lock);
    if (queue.messages.empty()) {
        return std::nullopt;
    }
    PostedMessage message = queue.messages.front();
    queue.messages.pop_front();
    return message;
}

std::atomic<DisplayBackend*> displayBackend{nullptr}; // set and cleared on the GUI thread

// Null text is stored as the empty string; the display is told only after WithWindow has released
// the table lock.
LRESULT SetText(HWND window, LPARAM text) {
    const auto* chars = reinterpret_cast<LPCWSTR>(text);
    const bool found = WithWindow(window, [chars](Window& w) {
                           w.text = chars != nullptr ? chars : u"";
                           return true;
                       }).has_value();
    if (found) {
        NotifyDisplay(window, WindowChange::Text);
    }
    return found ? TRUE : FALSE;
}

LRESULT GetText(HWND window, WPARAM capacity, LPARAM buffer) {
    // Clamps the capacity so that a WPARAM above the int range cannot turn negative: a capacity of
    // 2^32 becomes 2147483647.
    const int limit = static_cast<int>(std::min<WPARAM>(capacity, INT32_MAX));
    return ReadControl(
        window, [&](Window& w) { return CopyToBuffer(w.text, reinterpret_cast<LPWSTR>(buffer), limit); }, 0);
}

} // namespace
} // namespace window_manager

using namespace window_manager;

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Only the kind is read under the lock; the class procedure runs after it is released, so the
    // procedure may call back into the window manager. A stale handle answers 0, and WithWindow
    // has set ERROR_INVALID_WINDOW_HANDLE.
    const auto kind = WithWindow(window, [](Window& w) { return w.kind; });
    if (!kind) {
        return 0;
    }
    return ClassOf(*kind).procedure(window, message, wParam, lParam);
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETTEXT:
        return SetText(window, lParam);
    case WM_GETTEXT:
        return GetText(window, wParam, lParam);
    case WM_GETTEXTLENGTH:
        return ReadControl(
            window, [](Window& w) { return static_cast<LRESULT>(w.text.size()); }, 0);
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    // Every message not listed here answers 0.
    default:
        return 0;
    }
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The handle is checked only at posting, so the window can still be destroyed before delivery.
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    {
        PostedQueue& queue = ThePostedQueue();
        std::lock_guard lock(queue.lock);
        queue.messages.push_back({window, message, wParam, lParam});
    }
    // The backend hears of the message after the queue lock is released.
    if (DisplayBackend* backend = CurrentDisplayBackend()) {
        backend->MessagePosted();
    }
    return TRUE;
}

// A message whose window was destroyed after it was posted is dropped by SendMessageW.
int DeliverPostedMessages() {
    int delivered = 0;
    // Runs until the queue is empty, so messages posted by handlers during delivery are delivered
    // in the same call; the count includes messages dropped for destroyed windows.
    while (const auto posted = TakePosted()) {
        SendMessageW(posted->window, posted->message, posted->wParam, posted->lParam);
        ++delivered;
    }
    return delivered;
}

void SetDisplayBackend(DisplayBackend* backend) {
    displayBackend.store(backend);
}

DisplayBackend* CurrentDisplayBackend() {
    return displayBackend.load();
}
