// Rendering a top-level window into a PNG file.
#include <cairo.h>

#include "platform/win32/gtk/gtk_backend.h"

namespace gtk_display {
namespace {

void ProcessPendingEvents() {
    while (gtk_events_pending()) {
        gtk_main_iteration_do(FALSE);
    }
}

// The X server maps a new window asynchronously; wait for it a bounded while (the display is a
// real server, not something the tests can step).
bool WaitUntilMapped(GtkWidget* toplevel) {
    constexpr int kAttempts = 500;
    constexpr gulong kPauseMicroseconds = 10000;
    for (int attempt = 0; attempt < kAttempts && !gtk_widget_get_mapped(toplevel); ++attempt) {
        ProcessPendingEvents();
        g_usleep(kPauseMicroseconds);
    }
    return gtk_widget_get_mapped(toplevel);
}

} // namespace

bool CaptureToplevelPng(GtkWidget* widget, const std::string& path, std::string& error) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
    if (!gtk_widget_get_visible(toplevel)) {
        error = "the window is hidden";
        return false;
    }
    if (!WaitUntilMapped(toplevel)) {
        error = "the display did not map the window";
        return false;
    }
    ProcessPendingEvents();
    gtk_container_check_resize(GTK_CONTAINER(toplevel)); // lay out changes made since the last frame
    const int width = gtk_widget_get_allocated_width(toplevel);
    const int height = gtk_widget_get_allocated_height(toplevel);
    if (width <= 0 || height <= 0) {
        error = "the window has no size";
        return false;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(toplevel, cr);
    cairo_destroy(cr);
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = "cannot write " + path + ": " + cairo_status_to_string(status);
        return false;
    }
    return true;
}

} // namespace gtk_display
