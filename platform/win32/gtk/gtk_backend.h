// The GTK backend's widgets: one per window, built from the window's class and styles, kept in
// step with the window manager, and turning a person's actions into user_input calls.
// Internal to the GTK display; everything runs on the GUI thread.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/win32/display_backend.h"

namespace gtk_display {

// What a window is shown as.
enum class WidgetType {
    TopLevelDialog, // GtkWindow holding a GtkFixed
    PageDialog,     // GtkFixed inside the dialog that contains it
    PushButton,
    CheckBox,
    RadioButton,
    GroupBox,
    Label,
    Icon,
    Edit,
    Trackbar,
    UpDown,
    Combo,
    Tabs,
};

struct WidgetEntry {
    WidgetType type;
    // The widget placed in the parent's container (a GtkWindow for a top-level dialog), and for
    // dialogs the GtkFixed their controls are placed in.
    GtkWidget* widget = nullptr;
    GtkFixed* container = nullptr;
    // The container this widget is placed in (null for a top-level dialog).
    GtkFixed* placedIn = nullptr;
    // Radio buttons: a hidden partner in the same GTK group; activating it is the only way GTK lets a
    // radio button show "unchecked" when nothing else in its group is checked.
    GtkWidget* radioPartner = nullptr;
    // The handlers that turn a person's actions into user input; blocked while the program's
    // changes are applied to the widget.
    std::vector<std::pair<GObject*, gulong>> handlers;
};

class GtkBackend final : public DisplayBackend {
public:
    GtkBackend();
    ~GtkBackend() override;

    void WindowCreated(HWND window) override;
    void WindowDestroyed(HWND window) override;
    void WindowChanged(HWND window, WindowChange change) override;
    void RunModalLoop(const std::function<bool()>& finished) override;
    void MessagePosted() override;
    bool CapturePng(HWND window, const std::string& path, std::string& error) override;

    // The tab control whose selection a person is changing right now (its notebook switches
    // itself once the handler returns).
    HWND tabBeingSwitched = nullptr;

private:
    void Apply(HWND window, WidgetEntry& entry, WindowChange change);
    WidgetEntry* Find(HWND window);
    GtkFixed* ContainerFor(HWND window, HWND& containerWindow);
    void DestroyEntry(WidgetEntry& entry);

    std::unordered_map<HWND, WidgetEntry> widgets_; // GUI thread only
    GtkCssProvider* style_ = nullptr;
};

// control_widgets.cpp: the widget of each type and the handlers that report a person's actions.
WidgetType TypeOf(HWND window);
void BuildWidget(HWND window, WidgetEntry& entry);
// Connects a handler of a person's action, with the window as its data, and records it in the
// entry so that it is blocked while the program's changes are applied.
void Connect(WidgetEntry& entry, gpointer instance, const char* signal, GCallback handler, HWND window,
             GConnectFlags flags = GConnectFlags(0));

// keyboard_focus.cpp: keys pressed in a dialog's window go to the window manager, and the focus is
// kept the same on both sides.
// Marks the control's widget as the window's, so that GTK's focus can be told to the window manager.
void TagWidget(GtkWidget* widget, HWND window);
// The top-level window's key presses and focus changes.
void ConnectKeyboard(HWND dialog, WidgetEntry& entry, GtkWidget* toplevel);
// The widget of the window that has the focus takes GTK's focus.
void ApplyFocus(HWND window, WidgetEntry& entry);

// widget_updates.cpp: copies the window's state (read back through the window manager) into the
// widget, with its input handlers blocked.
void ApplyText(HWND window, WidgetEntry& entry);
void ApplyCheck(HWND window, WidgetEntry& entry);
void ApplyTrackbarRange(HWND window, WidgetEntry& entry);
void ApplyTrackbarPosition(HWND window, WidgetEntry& entry);
void ApplyComboItems(HWND window, WidgetEntry& entry);
void ApplyComboSelection(HWND window, WidgetEntry& entry);
void ApplyTabItems(HWND window, WidgetEntry& entry);
void ApplyTabSelection(HWND window, WidgetEntry& entry);
void ApplyIcon(HWND window, WidgetEntry& entry);
void ApplyEditLimit(HWND window, WidgetEntry& entry);
std::string WindowTextUtf8(HWND window);

// Blocks an entry's input handlers for its lifetime.
class BlockedHandlers {
public:
    explicit BlockedHandlers(const WidgetEntry& entry);
    ~BlockedHandlers();
    BlockedHandlers(const BlockedHandlers&) = delete;
    BlockedHandlers& operator=(const BlockedHandlers&) = delete;

private:
    const WidgetEntry& entry_;
};

// window_capture.cpp
bool CaptureToplevelPng(GtkWidget* widget, const std::string& path, std::string& error);

} // namespace gtk_display
