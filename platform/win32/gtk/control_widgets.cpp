// One widget per window class, and the signal handlers that turn a person's actions into the
// user_input calls (and so into the same messages a test sends). Handlers run on the GUI thread
// from the GTK main loop.
#include <cmath>
#include <string>

#include "platform/win32/gtk/gtk_backend.h"
#include "platform/win32/user32.h"
#include "platform/win32/user_input.h"
#include "platform/win32/utf16_text.h"

namespace gtk_display {
namespace {

// Every handler gets the HWND that Connect registered as its user data.
HWND WindowOf(gpointer data) {
    return static_cast<HWND>(data);
}

DWORD StyleOf(HWND window) {
    return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
}

// TypeOf compares this name exactly, so case matters here, unlike in FindWindowClass.
std::u16string ClassName(HWND window) {
    WCHAR name[64];
    const int length = GetClassNameW(window, name, 64);
    return std::u16string(name, static_cast<size_t>(length));
}

// After a person's action the window manager has the last word: the widget shows its state.
void OnButtonClicked(GtkButton* /*button*/, gpointer data) {
    user_input::ClickButton(WindowOf(data));
}

void OnEntryChanged(GtkEditable* editable, gpointer data) {
    // The whole entry text goes to the window manager on each change, not just the inserted part;
    // a null text is sent as empty.
    const char* text = gtk_entry_get_text(GTK_ENTRY(editable));
    user_input::TypeText(WindowOf(data), Utf8ToUtf16(text != nullptr ? text : ""));
}

// ES_NUMBER: a non-digit typed into the entry never reaches it.
void OnEntryInsertText(GtkEditable* editable, const char* text, int length, int* /*position*/,
                       gpointer data) {
    // The style is read at each insertion, so entries without ES_NUMBER accept anything.
    if ((StyleOf(WindowOf(data)) & ES_NUMBER) == 0) {
        return;
    }
    // GTK passes a negative length for NUL-terminated text.
    const std::string inserted =
        length < 0 ? std::string(text) : std::string(text, static_cast<size_t>(length));
    for (char c : inserted) {
        // The test is per byte: a minus sign, a blank or any byte of a non-ASCII character rejects
        // the whole insertion, so pasting "12a" inserts nothing.
        if (c < '0' || c > '9') {
            // Stopping the emission keeps the default handler from inserting the text, so no
            // "changed" follows.
            g_signal_stop_emission_by_name(editable, "insert-text");
            gtk_widget_error_bell(GTK_WIDGET(editable));
            return;
        }
    }
}

void OnScaleChanged(GtkRange* range, gpointer data) {
    // The scale's value is rounded to the nearest whole number, halves away from zero: 42.5
    // becomes 43 and -42.5 becomes -43.
    user_input::MoveThumb(WindowOf(data), static_cast<int>(std::lround(gtk_range_get_value(range))));
}

void OnUpClicked(GtkButton* /*button*/, gpointer data) {
    user_input::ClickArrow(WindowOf(data), user_input::Arrow::Up);
}

void OnDownClicked(GtkButton* /*button*/, gpointer data) {
    user_input::ClickArrow(WindowOf(data), user_input::Arrow::Down);
}

void OnComboChanged(GtkComboBox* combo, gpointer data) {
    const int active = gtk_combo_box_get_active(combo);
    // GTK reports -1 when no item is active; that is no choice and is not passed on.
    if (active >= 0) {
        user_input::ChooseComboItem(WindowOf(data), active);
    }
}

// Runs before the notebook switches: a refused change stops the switch.
void OnSwitchPage(GtkNotebook* notebook, GtkWidget* /*page*/, guint index, gpointer data) {
    auto* backend = static_cast<GtkBackend*>(CurrentDisplayBackend());
    const HWND tab = WindowOf(data);
    // The notebook is marked as mid-switch only for the length of ChooseTab, and the mark is
    // cleared before the answer is acted on.
    backend->tabBeingSwitched = tab;
    const bool accepted = user_input::ChooseTab(tab, static_cast<int>(index));
    backend->tabBeingSwitched = nullptr;
    if (!accepted) {
        // Stopping "switch-page" here keeps the notebook on the page it was showing.
        g_signal_stop_emission_by_name(notebook, "switch-page");
    }
}

gboolean OnDeleteEvent(GtkWidget* /*window*/, GdkEvent* /*event*/, gpointer data) {
    user_input::CloseWindow(WindowOf(data));
    return TRUE; // the window manager decides; the widget goes when the window is destroyed
}

GtkWidget* BuildButton(HWND window, WidgetEntry& entry) {
    const std::string text = WindowTextUtf8(window);
    GtkWidget* widget = nullptr;
    switch (entry.type) {
    case WidgetType::CheckBox:
        widget = gtk_check_button_new_with_label(text.c_str());
        break;
    case WidgetType::RadioButton:
        // A lone GTK radio button is always active. The unpacked partner joins its group so the
        // group has another member that can be active, and ref_sink lets the entry hold it.
        widget = gtk_radio_button_new_with_label(nullptr, text.c_str());
        entry.radioPartner = gtk_radio_button_new_from_widget(GTK_RADIO_BUTTON(widget));
        g_object_ref_sink(entry.radioPartner);
        break;
    default:
        widget = gtk_button_new_with_label(text.c_str());
        break;
    }
    // Every button type reports through "clicked", check and radio buttons included.
    Connect(entry, widget, "clicked", G_CALLBACK(OnButtonClicked), window);
    return widget;
}

GtkWidget* BuildEdit(HWND window, WidgetEntry& entry) {
    GtkWidget* widget = gtk_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(widget), 1); // the template gives the width
    gtk_entry_set_text(GTK_ENTRY(widget), WindowTextUtf8(window).c_str());
    // ES_READONLY makes the entry uneditable; the style is read only once, here.
    gtk_editable_set_editable(GTK_EDITABLE(widget), (StyleOf(window) & ES_READONLY) == 0);
    if ((StyleOf(window) & ES_NUMBER) != 0) {
        // The digits input purpose is only a hint to input methods; OnEntryInsertText does the
        // filtering.
        gtk_entry_set_input_purpose(GTK_ENTRY(widget), GTK_INPUT_PURPOSE_DIGITS);
    }
    // "insert-text" comes before "changed", so a refused insertion never reaches OnEntryChanged.
    Connect(entry, widget, "insert-text", G_CALLBACK(OnEntryInsertText), window);
    Connect(entry, widget, "changed", G_CALLBACK(OnEntryChanged), window);
    return widget;
}

GtkWidget* BuildTrackbar(HWND window, WidgetEntry& entry) {
    const bool vertical = (StyleOf(window) & TBS_VERT) != 0;
    // The scale starts with 0 to 100 in steps of 1, and no value is drawn beside it.
    GtkWidget* widget =
        gtk_scale_new_with_range(vertical ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL, 0, 100, 1);
    gtk_scale_set_draw_value(GTK_SCALE(widget), FALSE);
    gtk_scale_set_digits(GTK_SCALE(widget), 0);
    // GTK rounds values a person sets to whole numbers before value-changed.
    gtk_range_set_round_digits(GTK_RANGE(widget), 0);
    Connect(entry, widget, "value-changed", G_CALLBACK(OnScaleChanged), window);
    return widget;
}

GtkWidget* BuildUpDown(HWND window, WidgetEntry& entry) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // Homogeneous packing gives the two arrows equal halves of the box.
    gtk_box_set_homogeneous(GTK_BOX(box), TRUE);
    gtk_style_context_add_class(gtk_widget_get_style_context(box), "zeldcam-updown");
    GtkWidget* up = gtk_button_new_from_icon_name("pan-up-symbolic", GTK_ICON_SIZE_MENU);
    GtkWidget* down = gtk_button_new_from_icon_name("pan-down-symbolic", GTK_ICON_SIZE_MENU);
    gtk_box_pack_start(GTK_BOX(box), up, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), down, TRUE, TRUE, 0);
    Connect(entry, up, "clicked", G_CALLBACK(OnUpClicked), window);
    Connect(entry, down, "clicked", G_CALLBACK(OnDownClicked), window);
    return box;
}

GtkWidget* BuildLabel(HWND window, WidgetEntry& entry) {
    if (entry.type == WidgetType::Icon) {
        // An SS_ICON static gets an empty image and no handler.
        return gtk_image_new();
    }
    GtkWidget* label = gtk_label_new(WindowTextUtf8(window).c_str());
    const DWORD alignment = StyleOf(window) & SS_TYPEMASK;
    // SS_RIGHT aligns right, a type of 1 centres, and any other type aligns left; the text sits at
    // the top and wraps.
    gtk_label_set_xalign(GTK_LABEL(label), alignment == SS_RIGHT ? 1.0f : alignment == 1 ? 0.5f : 0.0f);
    gtk_label_set_yalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    return label;
}

GtkWidget* BuildDialog(HWND window, WidgetEntry& entry) {
    GtkWidget* fixed = gtk_fixed_new();
    gtk_style_context_add_class(gtk_widget_get_style_context(fixed), "zeldcam-dialog");
    // The fixed is shown at once, since a page dialog hands it back with no window around it.
    gtk_widget_show(fixed);
    entry.container = GTK_FIXED(fixed);
    if (entry.type == WidgetType::PageDialog) {
        return fixed;
    }
    // Only a top-level dialog gets a GTK window, fixed in size and titled with the window text.
    GtkWidget* toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_resizable(GTK_WINDOW(toplevel), FALSE);
    gtk_window_set_title(GTK_WINDOW(toplevel), WindowTextUtf8(window).c_str());
    gtk_container_add(GTK_CONTAINER(toplevel), fixed);
    Connect(entry, toplevel, "delete-event", G_CALLBACK(OnDeleteEvent), window);
    ConnectKeyboard(window, entry, toplevel);
    return toplevel;
}

} // namespace

// Each handler's object and id go into entry.handlers, so the entry keeps a list of what it
// connected. No destroy notify is given, since the data is only the HWND.
void Connect(WidgetEntry& entry, gpointer instance, const char* signal, GCallback handler, HWND window,
             GConnectFlags flags) {
    const gulong id = g_signal_connect_data(instance, signal, handler, window, nullptr, flags);
    entry.handlers.emplace_back(G_OBJECT(instance), id);
}

// Maps class name and style to a widget type; a class not listed falls back to Label.
WidgetType TypeOf(HWND window) {
    const std::u16string name = ClassName(window);
    const DWORD style = StyleOf(window);
    if (name == u"#32770") {
        // A WS_CHILD dialog is a page; any other dialog is top-level.
        return (style & WS_CHILD) != 0 ? WidgetType::PageDialog : WidgetType::TopLevelDialog;
    }
    if (name == u"Button") {
        // Only the automatic check and radio types and the group box are told apart; every other
        // button type, BS_DEFPUSHBUTTON or a non-automatic check box among them, builds a push
        // button.
        switch (style & BS_TYPEMASK) {
        case BS_AUTOCHECKBOX:
            return WidgetType::CheckBox;
        case BS_AUTORADIOBUTTON:
            return WidgetType::RadioButton;
        case BS_GROUPBOX:
            return WidgetType::GroupBox;
        default:
            return WidgetType::PushButton;
        }
    }
    if (name == u"Static") {
        return (style & SS_TYPEMASK) == SS_ICON ? WidgetType::Icon : WidgetType::Label;
    }
    if (name == u"Edit") {
        return WidgetType::Edit;
    }
    if (name == TRACKBAR_CLASSW) {
        return WidgetType::Trackbar;
    }
    if (name == UPDOWN_CLASSW) {
        return WidgetType::UpDown;
    }
    if (name == u"ComboBox") {
        return WidgetType::Combo;
    }
    if (name == WC_TABCONTROLW) {
        return WidgetType::Tabs;
    }
    return WidgetType::Label;
}

// entry.type must already be set, as TypeOf gives it, since it picks the builder.
void BuildWidget(HWND window, WidgetEntry& entry) {
    switch (entry.type) {
    case WidgetType::TopLevelDialog:
    case WidgetType::PageDialog:
        entry.widget = BuildDialog(window, entry);
        break;
    case WidgetType::PushButton:
    case WidgetType::CheckBox:
    case WidgetType::RadioButton:
        entry.widget = BuildButton(window, entry);
        break;
    case WidgetType::GroupBox:
        // A group box is a bare frame with no handler.
        entry.widget = gtk_frame_new(WindowTextUtf8(window).c_str());
        break;
    case WidgetType::Label:
    case WidgetType::Icon:
        entry.widget = BuildLabel(window, entry);
        break;
    case WidgetType::Edit:
        entry.widget = BuildEdit(window, entry);
        break;
    case WidgetType::Trackbar:
        entry.widget = BuildTrackbar(window, entry);
        break;
    case WidgetType::UpDown:
        entry.widget = BuildUpDown(window, entry);
        break;
    case WidgetType::Combo:
        entry.widget = gtk_combo_box_text_new();
        // The list starts empty.
        Connect(entry, entry.widget, "changed", G_CALLBACK(OnComboChanged), window);
        break;
    case WidgetType::Tabs:
        entry.widget = gtk_notebook_new();
        // Scrollable tabs keep a long row of tabs from widening the notebook.
        gtk_notebook_set_scrollable(GTK_NOTEBOOK(entry.widget), TRUE);
        Connect(entry, entry.widget, "switch-page", G_CALLBACK(OnSwitchPage), window);
        break;
    }
    // Dialogs are left untagged; every other widget is tagged with its window.
    if (entry.type != WidgetType::TopLevelDialog && entry.type != WidgetType::PageDialog) {
        TagWidget(entry.widget, window);
    }
}

} // namespace gtk_display
