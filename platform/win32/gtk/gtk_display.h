// The GTK 3 display: shows the window manager's windows as real widgets so a person can use the
// dialogs, and renders them to PNG files. Everything here runs on the GUI thread, the one that
// attached the display.
#pragma once

#include <string>

#include "platform/win32/window_types.h"

// Opens the display (gtk_init_check) and installs the GTK backend; windows created from now on
// are shown. False with a message in `error` when there is no display to open.
bool AttachGtkDisplay(std::string& error);
// Removes the backend and destroys its widgets; the windows themselves stay.
void DetachGtkDisplay();
// Renders the top-level window that contains `window`, after processing pending GTK events so the
// picture is up to date, into a PNG file at `path`. The theme's transitions are not waited for: a
// capture taken right after a change wants gtk-enable-animations off.
bool CaptureWindowPng(HWND window, const std::string& path, std::string& error);
