// The GTK backend: attaching the display, the widget of every window, the modal loop and posted
// messages.
#include "platform/win32/gtk/gtk_backend.h"

#include <clocale>
#include <memory>

#include "platform/win32/gtk/gtk_display.h"
#include "platform/win32/user32.h"

namespace gtk_display {
namespace {

// Controls sized by dialog units are smaller than GTK's roomy defaults; these rules let the text
// fit the rectangles the templates give while keeping the theme's look.
constexpr const char* kCompactStyle = R"(
.zeldcam-dialog entry { min-height: 0; padding-top: 1px; padding-bottom: 1px; }
.zeldcam-dialog button { min-height: 0; padding: 1px 6px; }
.zeldcam-dialog combobox button { padding-top: 0; padding-bottom: 0; }
.zeldcam-dialog scale { padding-top: 2px; padding-bottom: 2px; }
.zeldcam-dialog notebook tab { min-height: 0; padding: 2px 8px; }
.zeldcam-dialog .zeldcam-updown button { min-width: 0; padding: 0; }
.zeldcam-dialog .zeldcam-updown image { -gtk-icon-transform: scale(0.75); }
)";

std::unique_ptr<GtkBackend>& AttachedBackend() {
    static std::unique_ptr<GtkBackend> backend; // GUI thread only
    return backend;
}

gboolean DeliverPostedOnGuiThread(gpointer /*unused*/) {
    DeliverPostedMessages();
    return G_SOURCE_REMOVE;
}

// The rectangle of a window in the client coordinates of `containerWindow`.
RECT RectIn(HWND window, HWND containerWindow) {
    RECT rect{};
    GetClientRect(window, &rect);
    MapWindowPoints(window, containerWindow, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

} // namespace

GtkBackend::GtkBackend() {
    style_ = gtk_css_provider_new();
    gtk_css_provider_load_from_data(style_, kCompactStyle, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(style_),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

GtkBackend::~GtkBackend() {
    for (auto& [window, entry] : widgets_) {
        if (entry.placedIn == nullptr) {
            DestroyEntry(entry); // top-level widgets take their children with them
        } else if (entry.radioPartner != nullptr) {
            g_object_unref(entry.radioPartner);
        }
    }
    gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(style_));
    g_object_unref(style_);
}

WidgetEntry* GtkBackend::Find(HWND window) {
    const auto found = widgets_.find(window);
    return found != widgets_.end() ? &found->second : nullptr;
}

// The nearest ancestor that has a container (a dialog shown by this backend).
GtkFixed* GtkBackend::ContainerFor(HWND window, HWND& containerWindow) {
    for (HWND ancestor = GetParent(window); ancestor != nullptr; ancestor = GetParent(ancestor)) {
        const WidgetEntry* entry = Find(ancestor);
        if (entry != nullptr && entry->container != nullptr) {
            containerWindow = ancestor;
            return entry->container;
        }
    }
    return nullptr;
}

void GtkBackend::WindowCreated(HWND window) {
    WidgetEntry entry{TypeOf(window)};
    HWND containerWindow = nullptr;
    GtkFixed* container = ContainerFor(window, containerWindow);
    if (entry.type == WidgetType::PageDialog && container == nullptr) {
        entry.type = WidgetType::TopLevelDialog; // a page shown on its own
    }
    if (entry.type != WidgetType::TopLevelDialog && container == nullptr) {
        return; // its dialog was created before the display was attached
    }
    BuildWidget(window, entry);
    if (entry.type != WidgetType::TopLevelDialog) {
        const RECT rect = RectIn(window, containerWindow);
        gtk_widget_show_all(entry.widget);
        gtk_fixed_put(container, entry.widget, rect.left, rect.top);
        entry.placedIn = container;
    }
    WidgetEntry& stored = widgets_.emplace(window, std::move(entry)).first->second;
    for (WindowChange change : {WindowChange::Geometry, WindowChange::Enabled, WindowChange::Visible,
                                WindowChange::Check, WindowChange::TrackbarRange, WindowChange::ComboItems,
                                WindowChange::TabItems, WindowChange::Icon, WindowChange::EditLimit}) {
        Apply(window, stored, change);
    }
}

void GtkBackend::DestroyEntry(WidgetEntry& entry) {
    if (entry.radioPartner != nullptr) {
        gtk_widget_destroy(entry.radioPartner);
        g_object_unref(entry.radioPartner);
        entry.radioPartner = nullptr;
    }
    if (entry.widget != nullptr) {
        gtk_widget_destroy(entry.widget);
        entry.widget = nullptr;
    }
}

void GtkBackend::WindowDestroyed(HWND window) {
    if (WidgetEntry* entry = Find(window)) {
        DestroyEntry(*entry);
    }
    widgets_.erase(window);
}

void GtkBackend::WindowChanged(HWND window, WindowChange change) {
    if (WidgetEntry* entry = Find(window)) {
        Apply(window, *entry, change);
    }
}

void GtkBackend::Apply(HWND window, WidgetEntry& entry, WindowChange change) {
    const bool isDialog = entry.type == WidgetType::TopLevelDialog || entry.type == WidgetType::PageDialog;
    switch (change) {
    case WindowChange::Text:
        ApplyText(window, entry);
        break;
    case WindowChange::Enabled:
        gtk_widget_set_sensitive(entry.widget, IsWindowEnabled(window));
        break;
    case WindowChange::Visible:
        gtk_widget_set_visible(entry.widget, IsWindowVisible(window));
        break;
    case WindowChange::Geometry: {
        RECT client{};
        GetClientRect(window, &client);
        // A combo box's template height includes its drop-down list; GTK sizes the closed box.
        const bool naturalHeight = entry.type == WidgetType::Combo;
        gtk_widget_set_size_request(isDialog ? GTK_WIDGET(entry.container) : entry.widget, client.right,
                                    naturalHeight ? -1 : client.bottom);
        if (entry.placedIn != nullptr) {
            HWND containerWindow = nullptr;
            ContainerFor(window, containerWindow);
            const RECT rect = RectIn(window, containerWindow);
            gtk_fixed_move(entry.placedIn, entry.widget, rect.left, rect.top);
        }
        break;
    }
    case WindowChange::Check:
        ApplyCheck(window, entry);
        break;
    case WindowChange::TrackbarRange:
    case WindowChange::TrackbarPosition:
        if (entry.type == WidgetType::Trackbar) {
            change == WindowChange::TrackbarRange ? ApplyTrackbarRange(window, entry)
                                                  : ApplyTrackbarPosition(window, entry);
        }
        break;
    case WindowChange::ComboItems:
    case WindowChange::ComboSelection:
        if (entry.type == WidgetType::Combo) {
            change == WindowChange::ComboItems ? ApplyComboItems(window, entry)
                                               : ApplyComboSelection(window, entry);
        }
        break;
    case WindowChange::TabItems:
    case WindowChange::TabSelection:
        if (entry.type == WidgetType::Tabs) {
            change == WindowChange::TabItems ? ApplyTabItems(window, entry)
                                             : ApplyTabSelection(window, entry);
        }
        break;
    case WindowChange::Icon:
        ApplyIcon(window, entry);
        break;
    case WindowChange::EditLimit:
        if (entry.type == WidgetType::Edit) {
            ApplyEditLimit(window, entry);
        }
        break;
    case WindowChange::Focus:
        ApplyFocus(window, entry);
        break;
    }
}

void GtkBackend::RunModalLoop(const std::function<bool()>& finished) {
    while (!finished()) {
        gtk_main_iteration_do(TRUE);
    }
}

// g_idle_add may be called from any thread; the callback runs on the GUI thread's main loop.
void GtkBackend::MessagePosted() {
    g_idle_add(DeliverPostedOnGuiThread, nullptr);
}

bool GtkBackend::CapturePng(HWND window, const std::string& path, std::string& error) {
    for (HWND at = window; at != nullptr; at = GetParent(at)) {
        const WidgetEntry* entry = Find(at);
        if (entry != nullptr && entry->type == WidgetType::TopLevelDialog) {
            return CaptureToplevelPng(entry->widget, path, error);
        }
    }
    error = "the window is not shown by the GTK display";
    return false;
}

} // namespace gtk_display

bool AttachGtkDisplay(std::string& error) {
    auto& backend = gtk_display::AttachedBackend();
    if (backend) {
        return true;
    }
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = g_getenv("DISPLAY");
        error = std::string("cannot open a display for GTK (DISPLAY is ") +
                (display != nullptr ? std::string("\"") + display + "\"" : std::string("not set")) +
                "); run under a desktop session or xvfb-run";
        return false;
    }
    // GTK's start-up takes the whole locale from the environment; numbers stay in the C locale,
    // which the dialogs' code (and everything else in the process) reads and writes them in: a
    // decimal comma would turn an exposure of 0.01 s into "0,010000", and the text typed back
    // into a different number.
    std::setlocale(LC_NUMERIC, "C");
    backend = std::make_unique<gtk_display::GtkBackend>();
    SetDisplayBackend(backend.get());
    return true;
}

void DetachGtkDisplay() {
    auto& backend = gtk_display::AttachedBackend();
    if (backend) {
        SetDisplayBackend(nullptr);
        backend.reset();
    }
}

bool CaptureWindowPng(HWND window, const std::string& path, std::string& error) {
    DisplayBackend* backend = CurrentDisplayBackend();
    if (backend == nullptr) {
        error = "no display is attached";
        return false;
    }
    return backend->CapturePng(window, path, error);
}
