/*
 * Builds the viewer's GTK window around a LiveView, with controls for camera, format, rate,
 * playback, overlay, properties, snapshots and recording. The static On* handlers call
 * SelectCamera, SelectFormat, SetPlaying and the like. Those set the widgets themselves under
 * filling_, so the handlers ignore changes the code made. The reading thread reaches the GUI only
 * by queuing OnPictureIdle through redrawQueued_, and a 250 ms timer refreshes the status line.
 * OnDestroy forgets every widget; the destructor stops the stream and removes every GLib source
 * bound to the window.
 */
#include "apps/zeldcam/viewer/view_window.h"

#include <glib-unix.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include "apps/zeldcam/page_server.h"
#include "apps/zeldcam/stack_internals.h"
#include "client/src/camera_controls.h"
#include "client/src/video_ranges.h"
#include "platform/com/activation.h"
#include "platform/dshow/property_frame.h"
#include "platform/win32/gtk/gtk_backend.h"
#include "platform/win32/utf8.h"

namespace zeldcam::app {
namespace {

constexpr guint kStatusPeriodMs = 250; // the status line follows the stream four times a second
constexpr int kDefaultWidth = 720, kDefaultHeight = 600;
// The picture area never shrinks below 160 by 120, four by three.
constexpr int kSmallestPicture = 160;
// What every control answers once the person closed the window.
constexpr const char* kWindowClosed = "the window is closed";

std::string RateText(int64_t interval) {
    char text[32];
    // The interval is in 100 ns units: 333333 prints as "30 fps" with three significant digits,
    // and zero or less prints "0 fps".
    std::snprintf(text, sizeof(text), "%.3g fps", interval > 0 ? 1e7 / double(interval) : 0.0);
    return text;
}

void AddChoice(std::vector<FormatChoice>& choices, const Format& range, uint32_t width, uint32_t height) {
    // Two ranges may give the same format and size (a scalable one at its largest, a fixed one): the
    // range's index tells them apart.
    choices.push_back(
        {range.index, width, height,
         range.fourcc + " " + SizeText(width, height) + " (range " + std::to_string(range.index) + ")"});
}

// Rounds a size down to the range's steps, never below its smallest.
uint32_t OnStep(uint32_t value, uint32_t minimum, uint32_t step) {
    // The loop in FormatChoices passes only values at or above the minimum, so the subtraction
    // cannot wrap. Width 1000, minimum 320, step 64: 680/64 is 10 steps, giving 960. A zero step
    // gives the minimum.
    const uint32_t steps = step > 0 ? (value - minimum) / step : 0;
    return minimum + steps * step;
}

} // namespace

// A fixed range gives one choice. A scalable range gives its largest size and then each halving,
// rounded onto its steps, while both sides stay at or above the minimum. A range from 1280x960
// down to 320x240, with steps that divide evenly, offers 1280x960, 640x480 and 320x240, and the
// halving to 160x120 ends the loop.
std::vector<FormatChoice> FormatChoices(const std::vector<Format>& ranges) {
    std::vector<FormatChoice> choices;
    for (const Format& range : ranges) {
        if (!range.Scalable()) {
            AddChoice(choices, range, range.width, range.height);
            continue;
        }
        for (uint32_t width = range.maxWidth, height = range.maxHeight;
             width >= range.minWidth && height >= range.minHeight; width /= 2, height /= 2) {
            const uint32_t onStepX = OnStep(width, range.minWidth, range.stepX);
            const uint32_t onStepY = OnStep(height, range.minHeight, range.stepY);
            // Rounding can map successive halvings onto the same width; only the first of such a
            // run is kept.
            if (choices.empty() || choices.back().range != range.index || choices.back().width != onStepX) {
                AddChoice(choices, range, onStepX, onStepY);
            }
        }
    }
    return choices;
}

ViewWindow::ViewWindow(ViewSettings settings) : settings_(std::move(settings)) {
    // SUCCEEDED includes S_FALSE, an apartment already initialized on this thread, which still
    // owes a CoUninitialize; the flag records whether one is owed.
    comInitialized_ = SUCCEEDED(CoInitialize(nullptr));
    Build();
    // Camera 0 is opened without falling back to another format, so an ask it cannot meet leaves
    // nothing open and sets askRefused_. Other errors only show in the status line.
    if (std::string error = OpenCamera(0, false); !error.empty()) {
        Say(error);
    }
}

ViewWindow::~ViewWindow() {
    // The property frame was made on the camera's page object, so it closes before the camera
    // goes.
    CloseProperties();
    view_.reset(); // the reader has stopped: no redraw is queued from now on
    // Removes the idle redraws, the status timer and the signal watches, all registered with this
    // as user data; any left behind would call into a freed window.
    while (g_source_remove_by_user_data(this)) {
    }
    statusTimer_ = 0;
    if (window_ != nullptr) {
        // Handlers are disconnected first, so no handler of this window runs during its own
        // destruction.
        g_signal_handlers_disconnect_by_data(window_, this);
        gtk_widget_destroy(window_);
        window_ = nullptr;
    }
    if (comInitialized_) {
        // Lets COM unload libraries no longer in use before the apartment ends.
        CoFreeUnusedLibraries();
        CoUninitialize();
    }
}

// ---- the window ----

void ViewWindow::Build() {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), "zeldcam view");
    gtk_window_set_default_size(GTK_WINDOW(window_), kDefaultWidth, kDefaultHeight);
    // OnDestroy runs for the close box and for OnInterrupt alike.
    g_signal_connect(window_, "destroy", G_CALLBACK(OnDestroy), this);

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_container_set_border_width(GTK_CONTAINER(column), 4);
    gtk_container_add(GTK_CONTAINER(window_), column);
    gtk_box_pack_start(GTK_BOX(column), BuildControls(), FALSE, FALSE, 0);

    picture_ = gtk_drawing_area_new();
    gtk_widget_set_size_request(picture_, kSmallestPicture, kSmallestPicture * 3 / 4);
    g_signal_connect(picture_, "draw", G_CALLBACK(OnDraw), this);
    gtk_box_pack_start(GTK_BOX(column), picture_, TRUE, TRUE, 0);

    statusLabel_ = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(statusLabel_), 0);
    gtk_label_set_ellipsize(GTK_LABEL(statusLabel_), PANGO_ELLIPSIZE_END);
    gtk_box_pack_start(GTK_BOX(column), statusLabel_, FALSE, FALSE, 0);

    // The timer keeps the main loop waking at least every 250 ms, which lets RunUntilFrames check
    // its stall limit when no frame comes.
    statusTimer_ = g_timeout_add(kStatusPeriodMs, OnStatusTimer, this);
    gtk_widget_show_all(window_);
}

GtkWidget* ViewWindow::BuildControls() {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    cameraChooser_ = gtk_combo_box_text_new();
    formatChooser_ = gtk_combo_box_text_new();
    rateChooser_ = gtk_combo_box_text_new();
    playButton_ = gtk_toggle_button_new_with_label("Play");
    GtkWidget* properties = gtk_button_new_with_label("Properties\u2026");
    overlaySwitch_ = gtk_check_button_new_with_label("Overlay");
    GtkWidget* snapshot = gtk_button_new_with_label("Snapshot");
    recordButton_ = gtk_toggle_button_new_with_label("Record");
    for (GtkWidget* widget : {cameraChooser_, formatChooser_, rateChooser_, playButton_, properties,
                              overlaySwitch_, snapshot, recordButton_}) {
        gtk_box_pack_start(GTK_BOX(row), widget, FALSE, FALSE, 0);
    }
    // Filled before the handlers connect, so the first selection opens no camera; the constructor
    // opens camera 0 itself.
    FillCameraChooser();
    g_signal_connect(cameraChooser_, "changed", G_CALLBACK(OnCameraChanged), this);
    g_signal_connect(formatChooser_, "changed", G_CALLBACK(OnFormatChanged), this);
    g_signal_connect(rateChooser_, "changed", G_CALLBACK(OnRateChanged), this);
    g_signal_connect(playButton_, "toggled", G_CALLBACK(OnPlayToggled), this);
    g_signal_connect(properties, "clicked", G_CALLBACK(OnPropertiesClicked), this);
    g_signal_connect(overlaySwitch_, "toggled", G_CALLBACK(OnOverlayToggled), this);
    g_signal_connect(snapshot, "clicked", G_CALLBACK(OnSnapshotClicked), this);
    g_signal_connect(recordButton_, "toggled", G_CALLBACK(OnRecordToggled), this);
    return row;
}

void ViewWindow::FillCameraChooser() {
    // filling_ makes the changed handlers ignore the selections made here.
    filling_ = true;
    for (const std::string& camera : settings_.cameras) {
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(cameraChooser_), camera.c_str());
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(cameraChooser_), 0);
    filling_ = false;
}

void ViewWindow::FillFormatChooser() {
    filling_ = true;
    gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(formatChooser_));
    for (const FormatChoice& choice : formats_) {
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(formatChooser_), choice.label.c_str());
    }
    filling_ = false;
}

void ViewWindow::FillRateChooser(const FormatChoice& choice) {
    filling_ = true;
    // Without a camera the list is empty. The combo keeps the order of rates_, which OnRateChanged
    // indexes by the active row.
    rates_ = view_->Camera() ? view_->Camera()->IntervalsAt(choice.range, {choice.width, choice.height})
                             : std::vector<int64_t>{};
    gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(rateChooser_));
    for (int64_t interval : rates_) {
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(rateChooser_), RateText(interval).c_str());
    }
    filling_ = false;
}

// Selects the rate the stream runs at, adding it in its place when the driver's list lacks it (a
// scalable range runs at any interval between the packet sizes its list names). -1 for none.
gint ViewWindow::ShowRate(int64_t interval) {
    if (interval <= 0) {
        return -1;
    }
    // rates_ is searched in ascending interval order. A missing interval goes into the same
    // position in both rates_ and the combo, so they stay in step: with rates_ {166666, 333333},
    // 250000 goes in at 1.
    const auto at = std::lower_bound(rates_.begin(), rates_.end(), interval);
    const auto position = gint(at - rates_.begin());
    if (at == rates_.end() || *at != interval) {
        rates_.insert(at, interval);
        gtk_combo_box_text_insert_text(GTK_COMBO_BOX_TEXT(rateChooser_), position,
                                       RateText(interval).c_str());
    }
    return position;
}

// ---- what the controls do ----

std::string ViewWindow::SelectCamera(size_t index) {
    // A camera picked by hand falls back to its first range when the ask does not fit it.
    return OpenCamera(index, true);
}

std::string ViewWindow::OpenCamera(size_t index, bool anyFormat) {
    if (Closed()) {
        return kWindowClosed;
    }
    if (index >= settings_.cameras.size()) {
        return "there is no camera " + std::to_string(index);
    }
    // The old view is dropped before the new one is made, so its reading thread and stream stop
    // first.
    CloseProperties();
    view_.reset();
    formats_.clear();
    FillFormatChooser();
    view_ = std::make_unique<LiveView>(settings_.cameras[index], settings_.stateDir, [this] {
        // Runs on the reading thread. The flag lets only one idle redraw be queued at a time, and
        // OnPictureIdle clears it.
        if (!redrawQueued_.exchange(true)) {
            g_idle_add(OnPictureIdle, this);
        }
    });
    // Setting the row outside filling_ would call OnCameraChanged and open the camera again.
    filling_ = true;
    gtk_combo_box_set_active(GTK_COMBO_BOX(cameraChooser_), gint(index));
    filling_ = false;
    // On failure formats_ and the format chooser stay empty.
    if (!view_->Error().empty()) {
        return view_->Error();
    }
    formats_ = FormatChoices(view_->Camera()->formats());
    return OpenAsked(anyFormat);
}

// The format the settings ask for: the first range of the FOURCC that holds the size; else, when
// `anyFormat`, the camera's first range.
std::string ViewWindow::OpenAsked(bool anyFormat) {
    // FOURCCs are compared by their FourccCode, a size counts only if the range holds it, and the
    // first matching range wins.
    const std::vector<Format>& ranges = view_->Camera()->formats();
    const Format* chosen = nullptr;
    for (const Format& range : ranges) {
        const bool fourccFits =
            settings_.fourcc.empty() || FourccCode(range.fourcc) == FourccCode(settings_.fourcc);
        if (fourccFits && (!settings_.size || range.Holds({settings_.size->width, settings_.size->height}))) {
            chosen = &range;
            break;
        }
    }
    // With no match, a camera chosen by hand still opens its first range, while the start-up open
    // is refused.
    const bool fallBack = chosen == nullptr && anyFormat && !ranges.empty();
    if (fallBack) {
        chosen = &ranges.front();
    }
    if (chosen == nullptr) {
        FillFormatChooser();
        askRefused_ =
            "the camera offers no " + (settings_.fourcc.empty() ? std::string("format") : settings_.fourcc) +
            (settings_.size ? " at " + SizeText(settings_.size->width, settings_.size->height) : "");
        return askRefused_;
    }
    // After a fallback the asked size and rate no longer apply, so the range's own size and rate
    // are used.
    const bool sized = settings_.size && !fallBack;
    const uint32_t width = sized ? settings_.size->width : chosen->width;
    const uint32_t height = sized ? settings_.size->height : chosen->height;
    // An existing choice with the same range and size is reused; otherwise one is appended, so the
    // chooser can show a size that was not among the halvings.
    size_t index = 0;
    while (index < formats_.size() && !(formats_[index].range == chosen->index &&
                                        formats_[index].width == width && formats_[index].height == height)) {
        ++index;
    }
    const bool added = index == formats_.size();
    if (added) {
        AddChoice(formats_, *chosen, width, height);
    }
    FillFormatChooser();
    // Frames per second become a 100 ns interval: 30 gives 333333 and 7.5 gives 1333333, while
    // zero leaves the format's own rate.
    const int64_t interval = settings_.fps && !fallBack ? std::llround(1e7 / *settings_.fps) : 0;
    std::string error = SelectFormat(index, interval);
    // What capture refuses (a size off the format's steps, a rate it does not run at) the window
    // refuses too, and does not offer.
    if (!error.empty() && openRefused_ && !fallBack) {
        // Only a Request refusal of the ask itself lands here; a Driver failure keeps the added
        // choice and is only shown.
        askRefused_ = error;
        if (added) {
            formats_.pop_back();
            FillFormatChooser();
        }
    }
    return error;
}

std::string ViewWindow::SelectFormat(size_t index, int64_t interval) {
    if (Closed()) {
        return kWindowClosed;
    }
    // An index beyond formats_ also covers a camera that failed or was refused and has no choices.
    if (!view_ || index >= formats_.size()) {
        return "there is no format " + std::to_string(index);
    }
    const FormatChoice& choice = formats_[index];
    // Remembered so that a rate change reopens the same choice.
    currentFormat_ = index;
    // The rate list is refilled before opening, so it matches the choice even when the open fails.
    FillRateChooser(choice);
    std::string error;
    // Cleared before each try, so OpenAsked sees only this open's outcome.
    openRefused_ = false;
    try {
        view_->Open(choice.range, choice.width, choice.height, interval);
    } catch (const zeldcam::Error& refusal) {
        error = refusal.what();
        openRefused_ = refusal.kind() == zeldcam::Error::Kind::Request;
    }
    filling_ = true;
    gtk_combo_box_set_active(GTK_COMBO_BOX(formatChooser_), gint(index));
    // A failed open selects no rate (-1); otherwise the running interval is shown, and added to
    // the list if missing.
    const gint rate = error.empty() ? ShowRate(view_->Format().interval) : -1;
    gtk_combo_box_set_active(GTK_COMBO_BOX(rateChooser_), rate);
    ShowPlaying();
    // The overlay switch is live only when the camera has an "overlay" control, and it shows that
    // control's current value.
    const auto overlay = view_->Camera() ? view_->Camera()->control("overlay") : std::nullopt;
    gtk_widget_set_sensitive(overlaySwitch_, overlay.has_value());
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(overlaySwitch_), overlay && overlay->value != 0);
    // Open ends any recording first, so this raises the Record button.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(recordButton_), view_->Recording());
    filling_ = false;
    Say(error);
    UpdateStatus();
    return error;
}

void ViewWindow::SetPlaying(bool playing) {
    if (Closed() || !view_ || !view_->IsOpen()) {
        return;
    }
    // Whether or not the call worked, the button is then set from Running, so it shows the
    // stream's actual state.
    const std::string error = playing ? view_->Run() : view_->Pause();
    filling_ = true;
    ShowPlaying();
    filling_ = false;
    Say(error);
    UpdateStatus();
}

// The play button is pressed while the stream runs and names what a click does.
void ViewWindow::ShowPlaying() {
    const bool running = view_ && view_->Running();
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(playButton_), running);
    gtk_button_set_label(GTK_BUTTON(playButton_), running ? "Pause" : "Play");
}

std::string ViewWindow::SetOverlay(bool on) {
    if (Closed()) {
        return kWindowClosed;
    }
    zeldcam::Camera* camera = view_ ? view_->Camera() : nullptr;
    std::string error = camera ? std::string() : "no camera is open";
    try {
        if (camera)
            camera->SetControl("overlay", on ? 1 : 0, ControlMode::Manual);
    } catch (const zeldcam::Error& refusal) {
        error = refusal.what();
    }
    filling_ = true;
    // The control is read back after the attempt, so the switch shows the camera's value whether
    // the set worked or not.
    const auto overlay = camera ? camera->control("overlay") : std::nullopt;
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(overlaySwitch_), overlay && overlay->value != 0);
    filling_ = false;
    Say(error);
    return error;
}

std::string ViewWindow::OpenProperties() {
    if (Closed()) {
        return kWindowClosed;
    }
    if (properties_) {
        return {}; // one frame per camera, as a host shows it
    }
    if (!view_ || view_->Camera() == nullptr) {
        Say("no camera is open");
        return message_;
    }
    const CameraIdentity& camera = view_->Camera()->identity();
    IUnknown* objects[] = {static_cast<IUnknown*>(view_->Camera()->PropertyPageObject())};
    const std::u16string caption = Utf8ToUtf16(camera.vendor + " " + camera.model + " Properties");
    const std::vector<CLSID>& pages = PageClasses();
    // On success the frame is stored in properties_; the status timer releases it once it reports
    // Finished.
    const HRESULT result = PropertyFrame::Create(nullptr, caption.c_str(), 1, objects, ULONG(pages.size()),
                                                 pages.data(), properties_);
    // message_ is cleared on success and serves as the result.
    Say(FAILED(result) ? PropertyFrameFailure(result) : std::string());
    return message_;
}

void ViewWindow::CloseProperties() {
    if (properties_) {
        properties_.reset();
        CoFreeUnusedLibraries();
    }
}

ViewCounters ViewWindow::Counters() const {
    return view_ ? view_->Counters() : ViewCounters{};
}

void ViewWindow::Say(const std::string& message) {
    message_ = message;
}

void ViewWindow::UpdateStatus() {
    std::string text;
    if (view_ && view_->IsOpen()) {
        const ViewCounters counters = view_->Counters();
        const StreamFormat& format = view_->Format();
        // snprintf cuts the line at 255 characters instead of overrunning the buffer.
        char line[256];
        std::snprintf(line, sizeof(line),
                      "%llu frames  %.2f fps  dropped %llu (no request %llu, queue %llu, data %llu)  "
                      "time %lld  %s %s%s",
                      static_cast<unsigned long long>(counters.delivered), counters.framesPerSecond,
                      static_cast<unsigned long long>(counters.drops.total),
                      static_cast<unsigned long long>(counters.drops.noRequest),
                      static_cast<unsigned long long>(counters.drops.queue),
                      static_cast<unsigned long long>(counters.drops.data),
                      static_cast<long long>(counters.lastPresentationTime), format.fourcc.c_str(),
                      SizeText(format.width, format.height).c_str(), view_->Running() ? "" : "  paused");
        text = line;
        // File news shows only while no other message does; the Snapshot and Record handlers clear
        // the message so that the news appears.
        if (const std::string news = view_->FileNews(); !news.empty() && message_.empty()) {
            text += "  " + news;
        }
    }
    if (!message_.empty()) {
        text += (text.empty() ? "" : "  ") + message_;
    }
    // status_ keeps the last line for Status after the label is gone.
    status_ = text;
    if (statusLabel_ != nullptr) {
        gtk_label_set_text(GTK_LABEL(statusLabel_), status_.c_str());
    }
}

std::string ViewWindow::FilePathFor(const char* kind, const char* extension) {
    // No active row (-1) is read as camera 0.
    const size_t camera = std::max(gtk_combo_box_get_active(GTK_COMBO_BOX(cameraChooser_)), 0);
    const std::string stem = std::filesystem::path(settings_.cameras.at(camera)).stem().string();
    // filesWritten_ counts snapshots and recordings together; a camera file "cams/a.json" first
    // gives "zeldcam-a-snapshot-1.png".
    return "zeldcam-" + stem + "-" + kind + "-" + std::to_string(++filesWritten_) + extension;
}

// ---- the main loop ----

bool ViewWindow::RunUntilFrames(uint64_t frames, std::chrono::milliseconds stallLimit) {
    if (!view_ || !view_->IsOpen()) {
        UpdateStatus();
        return false; // nothing is coming
    }
    // Frames already shown count towards `frames`.
    uint64_t seen = Counters().delivered;
    auto lastProgress = std::chrono::steady_clock::now();
    // Each iteration blocks until an event, and the status timer wakes it at least every 250 ms,
    // so the stall check runs even with no frames. The stall clock restarts whenever the delivered
    // count moves.
    while (!Closed() && seen < frames && std::chrono::steady_clock::now() - lastProgress < stallLimit) {
        gtk_main_iteration_do(TRUE);
        if (const uint64_t delivered = Counters().delivered; delivered != seen) {
            seen = delivered;
            lastProgress = std::chrono::steady_clock::now();
        }
    }
    while (!Closed() && gtk_events_pending()) {
        gtk_main_iteration_do(FALSE); // the latest picture and status are drawn
    }
    UpdateStatus();
    // Closing the window counts as failure even when enough frames came.
    return !Closed() && seen >= frames;
}

void ViewWindow::RunUntilClosed() {
    while (!Closed()) {
        gtk_main_iteration_do(TRUE);
    }
}

std::string ViewWindow::RateShown() const {
    if (Closed()) {
        return {};
    }
    gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(rateChooser_));
    // The combo hands back a fresh copy of its text, freed here.
    std::string shown = text != nullptr ? text : "";
    g_free(text);
    return shown;
}

void ViewWindow::CloseOnInterrupt() {
    // Removed with every other source of this window when it goes.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // OnInterrupt keeps its source, so later signals are handled too, until the window goes.
        g_unix_signal_add(signal, OnInterrupt, this);
    }
}

std::string ViewWindow::Screenshot(const std::string& path) {
    if (Closed()) {
        return kWindowClosed;
    }
    // The status label is brought up to date so the PNG shows the current counters.
    UpdateStatus();
    std::string error;
    return gtk_display::CaptureToplevelPng(window_, path, error) ? std::string() : error;
}

// ---- signal handlers (GUI thread) ----

gboolean ViewWindow::OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self) {
    auto* window = static_cast<ViewWindow*>(self);
    const double areaWidth = gtk_widget_get_allocated_width(widget);
    const double areaHeight = gtk_widget_get_allocated_height(widget);
    cairo_set_source_rgb(cr, 0, 0, 0);
    // Black fills the area around the letterboxed picture, and the whole area before the first
    // frame.
    cairo_paint(cr);
    if (!window->view_) {
        return TRUE;
    }
    // Drawing runs under pictureLock_, so the reader cannot change the pixels mid-paint; it waits
    // in Show meanwhile.
    window->view_->WithPicture([&](const DisplayPicture& picture) {
        if (picture.number == 0 || picture.width == 0 || picture.height == 0) {
            return;
        }
        // The surface wraps the pixels without copying; its stride is width times 4 bytes, as the
        // rows are packed.
        cairo_surface_t* surface = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(picture.pixels.data())),
            CAIRO_FORMAT_RGB24, int(picture.width), int(picture.height), int(picture.width * 4));
        // Scales to fit while keeping the aspect and centres the picture: an 800x450 area with a
        // 640x480 picture gives min(1.25, 0.9375) = 0.9375, so the picture is drawn 600x450,
        // offset 100 to the right.
        const double scale = std::min(areaWidth / picture.width, areaHeight / picture.height);
        cairo_save(cr);
        cairo_translate(cr, (areaWidth - picture.width * scale) / 2,
                        (areaHeight - picture.height * scale) / 2);
        cairo_scale(cr, scale, scale);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(surface); // cairo is done with the pixels once the paint returns
    });
    return TRUE;
}

gboolean ViewWindow::OnPictureIdle(gpointer self) {
    auto* window = static_cast<ViewWindow*>(self);
    // Cleared before the draw is queued, so a frame that arrives meanwhile queues another idle
    // instead of being lost.
    window->redrawQueued_ = false;
    if (window->picture_ != nullptr) {
        gtk_widget_queue_draw(window->picture_);
    }
    return G_SOURCE_REMOVE;
}

gboolean ViewWindow::OnStatusTimer(gpointer self) {
    auto* window = static_cast<ViewWindow*>(self);
    // A property frame the person closed is released here.
    if (window->properties_ && window->properties_->Finished()) {
        window->CloseProperties();
    }
    window->UpdateStatus();
    return G_SOURCE_CONTINUE;
}

void ViewWindow::OnDestroy(GtkWidget*, gpointer self) {
    auto* window = static_cast<ViewWindow*>(self);
    if (window->statusTimer_ != 0) {
        // The timer goes with the window, since the widgets it updates are being destroyed.
        g_source_remove(window->statusTimer_);
        window->statusTimer_ = 0;
    }
    // Every widget pointer is nulled so that later code touches no destroyed widget.
    window->window_ = window->picture_ = window->statusLabel_ = nullptr;
    window->cameraChooser_ = window->formatChooser_ = window->rateChooser_ = nullptr;
    window->playButton_ = window->overlaySwitch_ = window->recordButton_ = nullptr;
}

gboolean ViewWindow::OnInterrupt(gpointer self) {
    auto* window = static_cast<ViewWindow*>(self);
    // Set before the destroy, so the caller can tell an interrupt from a close.
    window->interrupted_ = true;
    if (window->window_ != nullptr) {
        gtk_widget_destroy(window->window_); // as the close box does
    }
    return G_SOURCE_CONTINUE;
}

void ViewWindow::OnCameraChanged(GtkComboBox* combo, gpointer self) {
    auto* window = static_cast<ViewWindow*>(self);
    // Ignores rows set by the code and the -1 of an emptied combo.
    if (!window->filling_ && gtk_combo_box_get_active(combo) >= 0) {
        window->Say(window->SelectCamera(size_t(gtk_combo_box_get_active(combo))));
    }
}

void ViewWindow::OnFormatChanged(GtkComboBox* combo, gpointer self) {
    auto* window = static_cast<ViewWindow*>(self);
    if (!window->filling_ && gtk_combo_box_get_active(combo) >= 0) {
        window->SelectFormat(size_t(gtk_combo_box_get_active(combo)));
    }
}

void ViewWindow::OnRateChanged(GtkComboBox* combo, gpointer self) {
    auto* window = static_cast<ViewWindow*>(self);
    const gint active = gtk_combo_box_get_active(combo);
    // The active row indexes rates_, which FillRateChooser and ShowRate keep in the combo's order;
    // the bound check guards against a list that changed.
    if (!window->filling_ && active >= 0 && size_t(active) < window->rates_.size()) {
        // A rate change reopens the current choice at the new interval.
        window->SelectFormat(window->currentFormat_, window->rates_[size_t(active)]);
    }
}

void ViewWindow::OnPlayToggled(GtkToggleButton* button, gpointer self) {
    auto* window = static_cast<ViewWindow*>(self);
    if (!window->filling_) {
        window->SetPlaying(gtk_toggle_button_get_active(button));
    }
}

void ViewWindow::OnOverlayToggled(GtkToggleButton* button, gpointer self) {
    auto* window = static_cast<ViewWindow*>(self);
    if (!window->filling_) {
        window->SetOverlay(gtk_toggle_button_get_active(button));
    }
}

void ViewWindow::OnPropertiesClicked(GtkButton*, gpointer self) {
    static_cast<ViewWindow*>(self)->OpenProperties();
}

void ViewWindow::OnSnapshotClicked(GtkButton*, gpointer self) {
    auto* window = static_cast<ViewWindow*>(self);
    if (window->view_) {
        // The reading thread writes the file with the next full frame.
        window->view_->TakeSnapshot(window->FilePathFor("snapshot", ".png"));
        // Clears any message so the status line shows the file news.
        window->Say("");
    }
}

void ViewWindow::OnRecordToggled(GtkToggleButton* button, gpointer self) {
    auto* window = static_cast<ViewWindow*>(self);
    if (window->filling_ || !window->view_) {
        return;
    }
    if (gtk_toggle_button_get_active(button)) {
        // The file opens with the next full frame, at that frame's size.
        window->view_->StartRecording(window->FilePathFor("recording", ".y4m"));
    } else {
        window->view_->StopRecording();
    }
    window->Say("");
}

} // namespace zeldcam::app
