// The program's changes, copied into the widgets. Each reads the window's state back through the
// window manager and applies it with the widget's input handlers blocked, so a change the program
// makes never comes back as a person's action.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32/gtk/gtk_backend.h"
#include "platform/win32/resource_loading.h"
#include "platform/win32/user32.h"
#include "platform/win32/utf16_text.h"

namespace gtk_display {
namespace {

// GTK entries hold at most this many characters; a larger limit means "no limit" to GTK.
constexpr UINT kLargestEntryLength = 65535;

// Items are read in list order, so the GTK item at index i matches the combo's item i, which
// ApplyComboSelection relies on when it passes CB_GETCURSEL straight through. A negative length is
// clamped to 0, leaving a one-WCHAR buffer that holds just the terminator.
std::vector<std::string> ComboTexts(HWND combo) {
    std::vector<std::string> texts;
    const auto count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = std::max<LRESULT>(SendMessageW(combo, CB_GETLBTEXTLEN, i, 0), 0);
        std::vector<WCHAR> buffer(static_cast<size_t>(length) + 1);
        SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buffer.data()));
        texts.push_back(Utf16ToUtf8(buffer.data()));
    }
    return texts;
}

std::string TabText(HWND tab, int index) {
    WCHAR buffer[256] = {};
    // The buffer holds 256 WCHARs including the terminator, so longer tab text is cut to fit, and
    // because it starts zeroed, an item with no text gives an empty string.
    TCITEMW item{TCIF_TEXT, 0, 0, buffer, 256, 0, 0};
    SendMessageW(tab, TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    return Utf16ToUtf8(buffer);
}

// 0xAARRGGBB pixels to a pixbuf's RGBA bytes.
GdkPixbuf* PixbufOf(HICON icon) {
    int width = 0;
    int height = 0;
    // The caller owns the returned pixbuf. The result is null when the icon has no pixels or has a
    // non-positive size.
    const uint32_t* pixels = IconPixels(icon, width, height);
    if (pixels == nullptr || width <= 0 || height <= 0) {
        return nullptr;
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    guchar* rows = gdk_pixbuf_get_pixels(pixbuf);
    // Rows are addressed by the pixbuf's rowstride, which may be larger than width * 4.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t argb =
                pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            guchar* out = rows + y * stride + x * 4;
            // Example: the pixel 0x80FF2010 becomes R 0xFF, G 0x20, B 0x10, A 0x80.
            out[0] = static_cast<guchar>(argb >> 16);
            out[1] = static_cast<guchar>(argb >> 8);
            out[2] = static_cast<guchar>(argb);
            out[3] = static_cast<guchar>(argb >> 24);
        }
    }
    return pixbuf;
}

} // namespace

// Each recorded handler is blocked here and unblocked in the destructor. The entry and its handler
// list must stay unchanged for as long as this object lives.
BlockedHandlers::BlockedHandlers(const WidgetEntry& entry) : entry_(entry) {
    for (const auto& [instance, id] : entry_.handlers) {
        g_signal_handler_block(instance, id);
    }
}

BlockedHandlers::~BlockedHandlers() {
    for (const auto& [instance, id] : entry_.handlers) {
        g_signal_handler_unblock(instance, id);
    }
}

std::string WindowTextUtf8(HWND window) {
    // The extra element holds the terminator that GetWindowTextW writes.
    std::vector<WCHAR> buffer(static_cast<size_t>(GetWindowTextLengthW(window)) + 1);
    GetWindowTextW(window, buffer.data(), static_cast<int>(buffer.size()));
    return Utf16ToUtf8(buffer.data());
}

void ApplyText(HWND window, WidgetEntry& entry) {
    const std::string text = WindowTextUtf8(window);
    // Blocking the handlers keeps a label or entry change from being reported back as a person's
    // edit.
    BlockedHandlers blocked(entry);
    switch (entry.type) {
    case WidgetType::TopLevelDialog:
        gtk_window_set_title(GTK_WINDOW(entry.widget), text.c_str());
        break;
    case WidgetType::PushButton:
    case WidgetType::CheckBox:
    case WidgetType::RadioButton:
        gtk_button_set_label(GTK_BUTTON(entry.widget), text.c_str());
        break;
    case WidgetType::GroupBox:
        gtk_frame_set_label(GTK_FRAME(entry.widget), text.c_str());
        break;
    case WidgetType::Label:
        gtk_label_set_text(GTK_LABEL(entry.widget), text.c_str());
        break;
    case WidgetType::Edit:
        // Unchanged text is left alone so that the cursor of a person typing does not jump.
        if (text != gtk_entry_get_text(GTK_ENTRY(entry.widget))) {
            gtk_entry_set_text(GTK_ENTRY(entry.widget), text.c_str());
        }
        break;
    default:
        break;
    }
}

void ApplyCheck(HWND window, WidgetEntry& entry) {
    if (entry.type != WidgetType::CheckBox && entry.type != WidgetType::RadioButton) {
        return;
    }
    // Only BST_CHECKED counts as checked, so an indeterminate state shows as unchecked.
    const bool checked = SendMessageW(window, BM_GETCHECK, 0, 0) == BST_CHECKED;
    BlockedHandlers blocked(entry);
    // A radio button in a GTK group cannot be set inactive directly, so its hidden partner is made
    // active, which unchecks it.
    if (entry.radioPartner != nullptr && !checked) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(entry.radioPartner), TRUE);
    } else {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(entry.widget), checked);
    }
}

void ApplyTrackbarRange(HWND window, WidgetEntry& entry) {
    const int first = static_cast<int>(SendMessageW(window, TBM_GETRANGEMIN, 0, 0));
    const int last = static_cast<int>(SendMessageW(window, TBM_GETRANGEMAX, 0, 0));
    const int low = std::min(first, last);
    // Example: a range of 5..5 becomes 5..6, and a range of 10..0 becomes 0..10.
    const int high = std::max({first, last, low + 1}); // GTK cannot drag over an empty range
    BlockedHandlers blocked(entry);
    gtk_range_set_range(GTK_RANGE(entry.widget), low, high);
    // The trough's steps are the keyboard's.
    gtk_range_set_increments(GTK_RANGE(entry.widget),
                             static_cast<double>(SendMessageW(window, TBM_GETLINESIZE, 0, 0)),
                             static_cast<double>(SendMessageW(window, TBM_GETPAGESIZE, 0, 0)));
    // The position is set after the range so that GTK clamps it against the new bounds, not the
    // old ones.
    gtk_range_set_value(GTK_RANGE(entry.widget), static_cast<double>(SendMessageW(window, TBM_GETPOS, 0, 0)));
}

void ApplyTrackbarPosition(HWND window, WidgetEntry& entry) {
    BlockedHandlers blocked(entry);
    gtk_range_set_value(GTK_RANGE(entry.widget), static_cast<double>(SendMessageW(window, TBM_GETPOS, 0, 0)));
}

void ApplyComboItems(HWND window, WidgetEntry& entry) {
    {
        BlockedHandlers blocked(entry);
        auto* combo = GTK_COMBO_BOX_TEXT(entry.widget);
        gtk_combo_box_text_remove_all(combo);
        for (const std::string& text : ComboTexts(window)) {
            gtk_combo_box_text_append_text(combo, text.c_str());
        }
    }
    ApplyComboSelection(window, entry);
}

void ApplyComboSelection(HWND window, WidgetEntry& entry) {
    BlockedHandlers blocked(entry);
    // CB_GETCURSEL gives -1 when nothing is selected, and -1 leaves no item active.
    gtk_combo_box_set_active(GTK_COMBO_BOX(entry.widget),
                             static_cast<int>(SendMessageW(window, CB_GETCURSEL, 0, 0)));
}

void ApplyTabItems(HWND window, WidgetEntry& entry) {
    {
        BlockedHandlers blocked(entry);
        auto* notebook = GTK_NOTEBOOK(entry.widget);
        while (gtk_notebook_get_n_pages(notebook) > 0) {
            // A page number of -1 removes the last page, so this loop empties the notebook.
            gtk_notebook_remove_page(notebook, -1);
        }
        const auto count = static_cast<int>(SendMessageW(window, TCM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            // The pages themselves are dialogs placed over the tab control; the notebook shows tabs.
            GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
            // The blank page is shown because GTK does not show a tab for a hidden page.
            gtk_widget_show(page);
            gtk_notebook_append_page(notebook, page, gtk_label_new(TabText(window, i).c_str()));
        }
    }
    // Rebuilding the pages moves the notebook's current page, so the window's selection is copied
    // back afterwards.
    ApplyTabSelection(window, entry);
}

void ApplyTabSelection(HWND window, WidgetEntry& entry) {
    const auto selected = static_cast<int>(SendMessageW(window, TCM_GETCURSEL, 0, 0));
    auto* backend = static_cast<GtkBackend*>(CurrentDisplayBackend());
    // While a person's switch is being reported, setting the page here would run against the
    // notebook's own switch.
    if (backend != nullptr && backend->tabBeingSwitched == window) {
        return; // the notebook is switching to it on its own
    }
    BlockedHandlers blocked(entry);
    // A negative selection means no tab is selected, and the notebook is left on whichever page it
    // has.
    if (selected >= 0) {
        gtk_notebook_set_current_page(GTK_NOTEBOOK(entry.widget), selected);
    }
}

void ApplyIcon(HWND window, WidgetEntry& entry) {
    if (entry.type != WidgetType::Icon) {
        return;
    }
    const auto icon = reinterpret_cast<HICON>(SendMessageW(window, STM_GETICON, 0, 0));
    GdkPixbuf* pixbuf = PixbufOf(icon);
    // A null pixbuf clears the image. The image keeps its own reference, so this function's
    // reference is released afterwards.
    gtk_image_set_from_pixbuf(GTK_IMAGE(entry.widget), pixbuf);
    if (pixbuf != nullptr) {
        g_object_unref(pixbuf);
    }
}

void ApplyEditLimit(HWND window, WidgetEntry& entry) {
    // Example: a limit of 30000 is passed on as is, while any limit above 65535 becomes 0, which
    // GTK takes as no limit.
    const auto limit = static_cast<UINT>(SendMessageW(window, EM_GETLIMITTEXT, 0, 0));
    gtk_entry_set_max_length(GTK_ENTRY(entry.widget),
                             limit > kLargestEntryLength ? 0 : static_cast<int>(limit));
}

} // namespace gtk_display
