// The display side of the window manager. Headless, nothing is shown; a display backend (the GTK
// one in gtk/) is told about every window and every visible change and reads the new state back
// through the ordinary functions (GetWindowTextW, SendMessageW(TBM_GETPOS) ...).
#pragma once

#include <functional>
#include <string>

#include "platform/win32/window_types.h"

// What changed about a window.
enum class WindowChange {
    Text,
    Enabled,
    Visible,
    Geometry,
    Check,
    TrackbarRange,
    TrackbarPosition,
    ComboItems,
    ComboSelection,
    TabItems,
    TabSelection,
    Icon,
    EditLimit,
    Focus, // the window took the keyboard focus
};

// Every method except MessagePosted is called on the GUI thread, never with the window manager's
// lock held, so it may call back into the window manager.
class DisplayBackend {
public:
    virtual ~DisplayBackend() = default;
    // The window exists with its initial state; a control's parent was announced before it.
    virtual void WindowCreated(HWND window) = 0;
    // The window is being destroyed (children before their parent); its handle is still valid.
    virtual void WindowDestroyed(HWND window) = 0;
    virtual void WindowChanged(HWND window, WindowChange change) = 0;
    // Runs the display's event loop until `finished` answers true; posted messages are delivered
    // meanwhile (see MessagePosted).
    virtual void RunModalLoop(const std::function<bool()>& finished) = 0;
    // A message was queued; called on any thread. The backend arranges for
    // DeliverPostedMessages to run on the GUI thread soon.
    virtual void MessagePosted() = 0;
    // Renders the top-level window that contains `window` into a PNG file.
    virtual bool CapturePng(HWND window, const std::string& path, std::string& error) = 0;
};

// Installs (or with null removes) the backend. Windows that exist already are not announced.
void SetDisplayBackend(DisplayBackend* backend);
DisplayBackend* CurrentDisplayBackend();
// Delivers every message posted so far; answers how many were delivered.
int DeliverPostedMessages();
