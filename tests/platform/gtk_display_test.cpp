// The GTK display: a dialog shown as real widgets, changed by a person and by the program, then
// captured. Runs under a display (CTest wraps it in xvfb-run) and is skipped without one.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/win32/gtk/gtk_display.h"
#include "platform/win32/user32.h"
#include "platform/win32/user_input.h"

namespace {

enum ControlId : int {
    kName = 10,
    kAuto = 11,
    kModeA = 12,
    kModeB = 13,
    kGain = 14,
    kGainText = 15,
    kGainSpin = 16,
    kFormat = 17,
    kTabs = 18,
    kLogo = 19
};

constexpr DWORD kShown = WS_CHILD | WS_VISIBLE;
// The frame: tabs over the page, and the buttons that close it.
const std::array kFrameItems{
    DialogItemTemplate{WC_TABCONTROLW, nullptr, kTabs, kShown, 4, 4, 212, 14},
    DialogItemTemplate{u"BUTTON", u"OK", IDOK, kShown | BS_DEFPUSHBUTTON, 110, 150, 50, 14},
    DialogItemTemplate{u"BUTTON", u"Cancel", IDCANCEL, kShown | BS_PUSHBUTTON, 166, 150, 50, 14},
};
const DialogTemplate kDialog{WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 220, 168, u"Camera settings",
                             kFrameItems};

// A property page, placed by the frame under its tabs.
const std::array kPageItems{
    DialogItemTemplate{u"BUTTON", u"Camera", -1, kShown | BS_GROUPBOX, 0, 0, 212, 122},
    DialogItemTemplate{u"STATIC", nullptr, kLogo, kShown | SS_ICON, 186, 12, 16, 16, 5},
    DialogItemTemplate{u"STATIC", u"Name:", -1, kShown | SS_RIGHT, 6, 14, 40, 10},
    DialogItemTemplate{u"EDIT", u"", kName, kShown | WS_TABSTOP | ES_AUTOHSCROLL, 50, 12, 100, 13},
    DialogItemTemplate{u"BUTTON", u"Automatic", kAuto, kShown | WS_TABSTOP | BS_AUTOCHECKBOX, 6, 30, 80, 12},
    DialogItemTemplate{u"BUTTON", u"Mode A", kModeA, kShown | WS_GROUP | BS_AUTORADIOBUTTON, 96, 30, 50, 12},
    DialogItemTemplate{u"BUTTON", u"Mode B", kModeB, kShown | BS_AUTORADIOBUTTON, 148, 30, 50, 12},
    DialogItemTemplate{u"STATIC", u"Gain:", -1, kShown | WS_GROUP | SS_RIGHT, 6, 50, 40, 10},
    DialogItemTemplate{TRACKBAR_CLASSW, nullptr, kGain, kShown | TBS_HORZ, 50, 46, 100, 16},
    DialogItemTemplate{u"EDIT", u"", kGainText, kShown | ES_NUMBER, 154, 48, 30, 13},
    DialogItemTemplate{UPDOWN_CLASSW, nullptr, kGainSpin, kShown | UDS_SETBUDDYINT, 184, 48, 10, 13},
    DialogItemTemplate{u"STATIC", u"Format:", -1, kShown | SS_RIGHT, 6, 72, 40, 10},
    DialogItemTemplate{u"COMBOBOX", nullptr, kFormat, kShown | CBS_DROPDOWNLIST, 50, 70, 100, 60},
};
const DialogTemplate kPage{WS_CHILD | WS_VISIBLE, 212, 124, nullptr, kPageItems};

constexpr int kIconSide = 24;
std::array<uint32_t, kIconSide * kIconSide> IconPixelsOfDisc() {
    std::array<uint32_t, kIconSide * kIconSide> pixels{};
    for (int y = 0; y < kIconSide; ++y) {
        for (int x = 0; x < kIconSide; ++x) {
            const int dx = x - kIconSide / 2;
            const int dy = y - kIconSide / 2;
            pixels[y * kIconSide + x] = dx * dx + dy * dy < 100 ? 0xFF2060C0u : 0x00000000u;
        }
    }
    return pixels;
}
const auto kIconPixels = IconPixelsOfDisc();
const std::array kIcons{IconResource{5, kIconSide, kIconSide, kIconPixels.data()}};
const ModuleResources kResources{{}, {}, kIcons};
const HMODULE kModule = &kResources;

INT_PTR DialogProc(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

// Distinct colours in the picture: a blank capture has one or two.
size_t DistinctColours(cairo_surface_t* surface) {
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::set<uint32_t> colours;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
        colours.insert(row, row + width);
    }
    return colours.size();
}

TEST(GtkDisplayTest, ShowsADialogAsWidgetsAndCapturesIt) {
    std::string error;
    if (!AttachGtkDisplay(error)) {
        GTEST_SKIP() << error;
    }
    // A capture right after a change would catch the theme's transitions half way.
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    RegisterModuleResources(kModule, &kResources);
    const HWND frame = CreateDialogIndirectParamW(kModule, &kDialog, nullptr, DialogProc, 0);
    ASSERT_NE(frame, nullptr);
    const HWND dialog = CreateDialogIndirectParamW(kModule, &kPage, frame, DialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    MoveWindow(dialog, 7, 38, 371, 232, TRUE);

    // The program sets the page up.
    const HWND tabs = GetDlgItem(frame, kTabs);
    for (const char16_t* name : {u"Video", u"Colour", u"Trigger"}) {
        TCITEMW item{TCIF_TEXT, 0, 0, const_cast<LPWSTR>(name), 0, 0, 0};
        SendMessageW(tabs, TCM_INSERTITEMW, 99, reinterpret_cast<LPARAM>(&item));
    }
    SetDlgItemTextW(dialog, kName, u"Orvex 1394");
    CheckDlgButton(dialog, kModeB, BST_CHECKED);
    SendDlgItemMessageW(dialog, kGain, TBM_SETRANGE, TRUE, MAKELPARAM(0, 255));
    SendDlgItemMessageW(dialog, kGain, TBM_SETPOS, TRUE, 64);
    const HWND spin = GetDlgItem(dialog, kGainSpin);
    SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(dialog, kGainText)), 0);
    SendMessageW(spin, UDM_SETRANGE, 0, MAKELPARAM(255, 0));
    SendMessageW(spin, UDM_SETPOS, 0, MAKELPARAM(64, 0));
    for (const char16_t* format : {u"640x480 YUV 4:2:2", u"1024x768 RGB 8"}) {
        SendDlgItemMessageW(dialog, kFormat, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(format));
    }
    SendDlgItemMessageW(dialog, kFormat, CB_SETCURSEL, 1, 0);
    EnableWindow(GetDlgItem(frame, IDOK), FALSE);

    // A person changes a few things.
    EXPECT_TRUE(user_input::ClickButton(GetDlgItem(dialog, kAuto)));
    EXPECT_TRUE(user_input::ClickButton(GetDlgItem(dialog, kModeA)));
    EXPECT_TRUE(user_input::MoveThumb(GetDlgItem(dialog, kGain), 180));
    EXPECT_TRUE(user_input::ClickArrow(spin, user_input::Arrow::Up));
    EXPECT_TRUE(user_input::ChooseTab(tabs, 1));
    EXPECT_EQ(IsDlgButtonChecked(dialog, kModeB), BST_UNCHECKED);
    BOOL translated = FALSE;
    EXPECT_EQ(GetDlgItemInt(dialog, kGainText, &translated, FALSE), 65u);

    const std::string path = ::testing::TempDir() + "gtk_display_dialog.png";
    ASSERT_TRUE(CaptureWindowPng(GetDlgItem(dialog, kName), path, error)) << error;
    std::printf("captured %s\n", path.c_str());

    cairo_surface_t* picture = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
    RECT rect{};
    GetClientRect(frame, &rect);
    EXPECT_EQ(cairo_image_surface_get_width(picture), rect.right);
    EXPECT_EQ(cairo_image_surface_get_height(picture), rect.bottom);
    EXPECT_GT(DistinctColours(picture), 16u) << "the capture is blank";
    cairo_surface_destroy(picture);

    // Destroying the window takes its widgets; a capture of a stale window is refused.
    DestroyWindow(frame);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_FALSE(CaptureWindowPng(dialog, path, error));
    UnregisterModuleResources(kModule);
    DetachGtkDisplay();
}

// The GTK window showing the top-level dialog with this caption.
GtkWindow* ShownWindowTitled(std::string_view title) {
    GList* windows = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* at = windows; at != nullptr; at = at->next) {
        GtkWindow* window = GTK_WINDOW(at->data);
        const char* shown = gtk_window_get_title(window);
        if (shown != nullptr && shown == title && gtk_widget_get_realized(GTK_WIDGET(window))) {
            found = window;
        }
    }
    g_list_free(windows);
    return found;
}

// A key pressed in the window, as the display delivers it; answers whether it was handled.
bool PressInWindow(GtkWindow* window, guint keyval, guint state = 0) {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window))));
    event->key.keyval = keyval;
    event->key.state = state;
    gdk_event_set_device(event,
                         gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    const gboolean handled = gtk_widget_event(GTK_WIDGET(window), event);
    gdk_event_free(event);
    return handled != FALSE;
}

// Keys pressed in the dialog's window work the dialog the way the window manager's keyboard does,
// before GTK's own focus handling sees them; the focus is the same on both sides.
TEST(GtkDisplayTest, KeysInTheWindowWorkTheDialogAndTheFocusIsShared) {
    std::string error;
    if (!AttachGtkDisplay(error)) {
        GTEST_SKIP() << error;
    }
    static std::vector<WPARAM> commands;
    struct Frame {
        static INT_PTR Proc(HWND /*window*/, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
            if (message == WM_COMMAND) {
                commands.push_back(wParam);
            }
            return message == WM_INITDIALOG ? TRUE : FALSE;
        }
    };
    commands.clear();
    RegisterModuleResources(kModule, &kResources);
    const HWND frame = CreateDialogIndirectParamW(kModule, &kDialog, nullptr, Frame::Proc, 0);
    ASSERT_NE(frame, nullptr);
    const HWND dialog = CreateDialogIndirectParamW(kModule, &kPage, frame, DialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    GtkWindow* window = ShownWindowTitled("Camera settings");
    ASSERT_NE(window, nullptr);

    // Tab and Shift-Tab walk the dialog's tab stops, and GTK's focus goes along.
    EXPECT_TRUE(PressInWindow(window, GDK_KEY_Tab));
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, kName));
    GtkWidget* name = gtk_window_get_focus(window);
    EXPECT_TRUE(GTK_IS_ENTRY(name));
    EXPECT_TRUE(PressInWindow(window, GDK_KEY_Tab));
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, kAuto));
    GtkWidget* automatic = gtk_window_get_focus(window);
    EXPECT_TRUE(GTK_IS_CHECK_BUTTON(automatic));
    EXPECT_TRUE(PressInWindow(window, GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK));
    EXPECT_EQ(gtk_window_get_focus(window), name);
    // GTK moving its focus (a click) moves the window manager's.
    gtk_widget_grab_focus(automatic);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, kAuto));

    // The focused slider takes the arrow keys, and its scale shows where they took it.
    const HWND gain = GetDlgItem(dialog, kGain);
    SendMessageW(gain, TBM_SETRANGE, TRUE, MAKELPARAM(0, 255));
    SendMessageW(gain, TBM_SETPOS, TRUE, 64);
    SetFocus(gain);
    GtkWidget* scale = gtk_window_get_focus(window);
    ASSERT_TRUE(GTK_IS_SCALE(scale));
    EXPECT_TRUE(PressInWindow(window, GDK_KEY_Right));
    EXPECT_EQ(SendMessageW(gain, TBM_GETPOS, 0, 0), 65);
    EXPECT_EQ(gtk_range_get_value(GTK_RANGE(scale)), 65.0);

    // Escape is the frame's Cancel.
    EXPECT_TRUE(PressInWindow(window, GDK_KEY_Escape));
    EXPECT_EQ(commands, (std::vector<WPARAM>{MAKEWPARAM(IDCANCEL, BN_CLICKED)}));

    DestroyWindow(frame);
    UnregisterModuleResources(kModule);
    DetachGtkDisplay();
}

// GTK's start-up takes the locale from the environment, a decimal comma with it in much of the
// world; the numbers the dialogs write and read keep their dot.
TEST(GtkDisplayTest, NumbersKeepTheirDotOnceTheDisplayIsAttached) {
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    const char* comma = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "es_ES.UTF-8",
                             "it_IT.UTF-8", "nl_NL.UTF-8", "pt_BR.UTF-8", "ru_RU.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr &&
            std::string_view(localeconv()->decimal_point) == ",") {
            comma = name;
            break;
        }
    }
    if (comma == nullptr) {
        std::setlocale(LC_NUMERIC, before.c_str());
        GTEST_SKIP() << "no locale with a decimal comma is installed (de_DE, fr_FR, ...)";
    }
    std::string error;
    const bool attached = AttachGtkDisplay(error);
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", 0.25);
    if (attached) {
        DetachGtkDisplay();
    }
    std::setlocale(LC_NUMERIC, before.c_str());
    if (!attached) {
        GTEST_SKIP() << error;
    }
    EXPECT_STREQ(text, "0.25") << "under " << comma;
}

// Under a display the modal loop waits in GTK's loop; a message posted from another thread wakes it.
TEST(GtkDisplayTest, ModalLoopEndsByAMessagePostedFromAnotherThread) {
    std::string error;
    if (!AttachGtkDisplay(error)) {
        GTEST_SKIP() << error;
    }
    static std::thread poster;
    struct Modal {
        static INT_PTR Proc(HWND window, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
            if (message == WM_INITDIALOG) {
                poster = std::thread(
                    [window] { PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); });
                return TRUE;
            }
            if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
                EndDialog(window, 7);
                return TRUE;
            }
            return FALSE;
        }
    };
    RegisterModuleResources(kModule, &kResources);
    EXPECT_EQ(DialogBoxIndirectParamW(kModule, &kDialog, nullptr, Modal::Proc, 0), 7);
    poster.join();
    UnregisterModuleResources(kModule);
    DetachGtkDisplay();
}

} // namespace
