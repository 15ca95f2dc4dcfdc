// The keyboard in the GTK display. A key pressed in a dialog's window goes to the window manager's
// dialog keyboard (user_input::PressKey) before GTK's own key and focus handling sees it, so the tab
// order, the default button and the controls' keys are the dialog's, the same as a test drives
// them. The focus is kept the same on both sides: a widget a person clicks gives its window the
// focus, and a window given the focus (by Tab, or by the program) has its widget take GTK's.
// Everything runs on the GUI thread.
#include <array>
#include <optional>

#include "platform/win32/gtk/gtk_backend.h"
#include "platform/win32/user32.h"
#include "platform/win32/user_input.h"

namespace gtk_display {
namespace {

using user_input::Key;

constexpr const char* kWindowKey = "zeldcam-window";

// The keys a dialog answers, by the names GDK gives them (the keypad's as well).
struct KeyName {
    guint keyval;
    Key key;
};
constexpr std::array kKeys{
    KeyName{GDK_KEY_Tab, Key::Tab},
    KeyName{GDK_KEY_KP_Tab, Key::Tab},
    KeyName{GDK_KEY_ISO_Left_Tab, Key::Tab},
    KeyName{GDK_KEY_Return, Key::Enter},
    KeyName{GDK_KEY_KP_Enter, Key::Enter},
    KeyName{GDK_KEY_ISO_Enter, Key::Enter},
    KeyName{GDK_KEY_Escape, Key::Escape},
    KeyName{GDK_KEY_Left, Key::Left},
    KeyName{GDK_KEY_KP_Left, Key::Left},
    KeyName{GDK_KEY_Right, Key::Right},
    KeyName{GDK_KEY_KP_Right, Key::Right},
    KeyName{GDK_KEY_Up, Key::Up},
    KeyName{GDK_KEY_KP_Up, Key::Up},
    KeyName{GDK_KEY_Down, Key::Down},
    KeyName{GDK_KEY_KP_Down, Key::Down},
    KeyName{GDK_KEY_Page_Up, Key::PageUp},
    KeyName{GDK_KEY_KP_Page_Up, Key::PageUp},
    KeyName{GDK_KEY_Page_Down, Key::PageDown},
    KeyName{GDK_KEY_KP_Page_Down, Key::PageDown},
    KeyName{GDK_KEY_Home, Key::Home},
    KeyName{GDK_KEY_KP_Home, Key::Home},
    KeyName{GDK_KEY_End, Key::End},
    KeyName{GDK_KEY_KP_End, Key::End},
};

std::optional<Key> KeyOf(guint keyval) {
    for (const KeyName& name : kKeys) {
        if (name.keyval == keyval) {
            return name.key;
        }
    }
    return std::nullopt;
}

// The window that takes a key pressed in the dialog's GTK window: the focused one when it is part of
// the dialog, else the dialog itself.
HWND KeyTarget(HWND dialog) {
    const HWND focus = GetFocus();
    for (HWND at = focus; at != nullptr; at = GetParent(at)) {
        if (at == dialog) {
            return focus;
        }
    }
    return dialog;
}

// With Ctrl or Alt held a key is a shortcut, GTK's (or the desktop's) business. Shift-Tab arrives as
// ISO_Left_Tab.
gboolean OnKeyPress(GtkWidget* /*toplevel*/, GdkEventKey* event, gpointer data) {
    const std::optional<Key> key = KeyOf(event->keyval);
    if (!key || (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) != 0) {
        return FALSE;
    }
    const bool shift = (event->state & GDK_SHIFT_MASK) != 0 || event->keyval == GDK_KEY_ISO_Left_Tab;
    const HWND target = KeyTarget(static_cast<HWND>(data));
    return user_input::PressKey(target, *key, shift ? user_input::kShiftHeld : 0) ? TRUE : FALSE;
}

// The window a widget (or the control widget it is part of, as a combo box's button) shows.
HWND TaggedWindow(GtkWidget* widget) {
    for (GtkWidget* at = widget; at != nullptr; at = gtk_widget_get_parent(at)) {
        if (void* window = g_object_get_data(G_OBJECT(at), kWindowKey)) {
            return static_cast<HWND>(window);
        }
    }
    return nullptr;
}

// Runs once GTK has moved its focus: after a click, or after ApplyFocus (which then finds the
// window manager agreeing already).
void OnSetFocus(GtkWindow* /*toplevel*/, GtkWidget* widget, gpointer /*data*/) {
    const HWND window = widget != nullptr ? TaggedWindow(widget) : nullptr;
    if (window != nullptr && window != GetFocus()) {
        SetFocus(window);
    }
}

bool TakesFocus(WidgetType type) {
    switch (type) {
    case WidgetType::PushButton:
    case WidgetType::CheckBox:
    case WidgetType::RadioButton:
    case WidgetType::Edit:
    case WidgetType::Trackbar:
    case WidgetType::Combo:
    case WidgetType::Tabs:
        return true;
    default:
        return false;
    }
}

} // namespace

void TagWidget(GtkWidget* widget, HWND window) {
    g_object_set_data(G_OBJECT(widget), kWindowKey, window);
}

void ConnectKeyboard(HWND dialog, WidgetEntry& entry, GtkWidget* toplevel) {
    Connect(entry, toplevel, "key-press-event", G_CALLBACK(OnKeyPress), dialog);
    Connect(entry, toplevel, "set-focus", G_CALLBACK(OnSetFocus), dialog, G_CONNECT_AFTER);
}

void ApplyFocus(HWND window, WidgetEntry& entry) {
    if (GetFocus() != window || !TakesFocus(entry.type)) {
        return;
    }
    GtkWidget* toplevel = gtk_widget_get_toplevel(entry.widget);
    GtkWidget* current = GTK_IS_WINDOW(toplevel) ? gtk_window_get_focus(GTK_WINDOW(toplevel)) : nullptr;
    if (current != nullptr && (current == entry.widget || gtk_widget_is_ancestor(current, entry.widget))) {
        return; // grabbing it again would select all of an entry's text
    }
    gtk_widget_grab_focus(entry.widget);
}

} // namespace gtk_display
