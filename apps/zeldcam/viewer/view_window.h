// The live preview window (GTK 3, the toolkit the property pages are shown with): the picture
// scaled to the window and kept in aspect, a row of controls (camera, format, frame rate,
// play/pause, the property frame, the driver's diagnostic overlay, snapshot, record) and a status
// line that follows the stream.
//
// Threads: everything here runs on the GUI thread, the one that attached the display
// (AttachGtkDisplay); frames arrive on the LiveView's reading thread and only queue a redraw.
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/zeldcam/stack_internals.h"
#include "apps/zeldcam/viewer/live_view.h"
#include "client/src/frame_size.h"

class PropertyFrame;

namespace zeldcam::app {

// What the window opens with.
struct ViewSettings {
    std::vector<std::string> cameras; // the cameras to choose from; the first is opened
    std::string stateDir;
    // The format to open: a FOURCC ("Y16" for "Y16 "; empty: the first range), a size (empty:
    // the range's own) and a rate (empty: the range's own).
    std::string fourcc;
    std::optional<FrameSize> size;
    std::optional<double> fps;
};

// One entry of the format chooser: a published range at one size.
struct FormatChoice {
    uint32_t range = 0;
    uint32_t width = 0, height = 0;
    std::string label; // "RGB3 640x480 (range 4)"
};

// The chooser's entries for a camera's ranges: a fixed range once, a scalable one at its largest
// size and at each half of it down to its smallest, on its size steps.
std::vector<FormatChoice> FormatChoices(const std::vector<Format>& ranges);

class ViewWindow {
public:
    // Makes and shows the window and opens the first camera with the format asked for; a failure
    // to open is in Status() (the window stays, so another camera or format can be chosen), and when
    // the camera does not offer what was asked, also in AskRefused().
    explicit ViewWindow(ViewSettings settings);
    // Closes the property frame, stops and closes the pin, and destroys the window.
    ~ViewWindow();
    ViewWindow(const ViewWindow&) = delete;
    ViewWindow& operator=(const ViewWindow&) = delete;

    // Opens camera `index` of the settings' list, with the format asked for at start when it
    // offers it, else with its first range.
    std::string SelectCamera(size_t index);
    // Opens entry `index` of Formats() at the interval (0: the range's own). Empty on success.
    std::string SelectFormat(size_t index, int64_t interval = 0);
    const std::vector<FormatChoice>& Formats() const { return formats_; }
    // Play (RUN) or pause (PAUSE), as the play button does.
    void SetPlaying(bool playing);
    // The driver's diagnostic overlay on or off, as its switch does. Empty on success.
    std::string SetOverlay(bool on);
    // Opens the property frame for the camera (or brings the open one forward).
    std::string OpenProperties();
    // The open property frame, or null once it was closed.
    PropertyFrame* Properties() const { return properties_.get(); }

    LiveView* View() const { return view_.get(); }
    ViewCounters Counters() const;
    // The status line as it shows now (updated on the GUI thread at least twice a second).
    std::string Status() const { return status_; }

    // Runs the main loop until `frames` frames were shown since the format opened (true), the
    // window was closed, no format is open or no frame came for `stallLimit` (false).
    bool RunUntilFrames(uint64_t frames, std::chrono::milliseconds stallLimit);
    // Runs the main loop until the window is closed.
    void RunUntilClosed();
    bool Closed() const { return window_ == nullptr; }
    // From now on Ctrl-C (SIGINT), SIGTERM and SIGHUP close the window as its close box does, so
    // the stream stops, the pin closes and the driver keeps every change made meanwhile.
    void CloseOnInterrupt();
    // The rate chooser's entry as it shows now ("30 fps"; empty when none is chosen).
    std::string RateShown() const;
    // A signal closed the window.
    bool Interrupted() const { return interrupted_; }
    // Why the format, size or rate asked for at start was refused before the driver saw it (the
    // camera offers no such format, the size is off the range's step, the range does not run at that
    // rate with that size); empty when none was.
    const std::string& AskRefused() const { return askRefused_; }
    // Renders the whole window into a PNG file. Empty on success.
    std::string Screenshot(const std::string& path);

private:
    void Build();
    GtkWidget* BuildControls();
    void FillCameraChooser();
    void FillFormatChooser();
    void FillRateChooser(const FormatChoice& choice);
    gint ShowRate(int64_t interval);
    void ShowPlaying();
    std::string OpenCamera(size_t index, bool anyFormat);
    std::string OpenAsked(bool anyFormat);
    void CloseProperties();
    void UpdateStatus();
    void Say(const std::string& message);
    std::string FilePathFor(const char* kind, const char* extension);

    // GTK signal handlers and sources; each runs on the GUI thread.
    static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
    static gboolean OnPictureIdle(gpointer self);
    static gboolean OnStatusTimer(gpointer self);
    static void OnDestroy(GtkWidget* widget, gpointer self);
    static gboolean OnInterrupt(gpointer self);
    static void OnCameraChanged(GtkComboBox* combo, gpointer self);
    static void OnFormatChanged(GtkComboBox* combo, gpointer self);
    static void OnRateChanged(GtkComboBox* combo, gpointer self);
    static void OnPlayToggled(GtkToggleButton* button, gpointer self);
    static void OnOverlayToggled(GtkToggleButton* button, gpointer self);
    static void OnPropertiesClicked(GtkButton* button, gpointer self);
    static void OnSnapshotClicked(GtkButton* button, gpointer self);
    static void OnRecordToggled(GtkToggleButton* button, gpointer self);

    ViewSettings settings_;
    std::unique_ptr<LiveView> view_;
    std::unique_ptr<PropertyFrame> properties_;
    bool comInitialized_ = false;

    // The window and its widgets (null once the window is destroyed).
    GtkWidget* window_ = nullptr;
    GtkWidget* picture_ = nullptr;
    GtkWidget* cameraChooser_ = nullptr;
    GtkWidget* formatChooser_ = nullptr;
    GtkWidget* rateChooser_ = nullptr;
    GtkWidget* playButton_ = nullptr;
    GtkWidget* overlaySwitch_ = nullptr;
    GtkWidget* recordButton_ = nullptr;
    GtkWidget* statusLabel_ = nullptr;
    guint statusTimer_ = 0;
    bool interrupted_ = false;
    std::string askRefused_;
    bool openRefused_ = false; // the last SelectFormat was refused for what it asked (size, rate)

    // Chooser contents, and a guard so that filling them in does not open anything.
    std::vector<FormatChoice> formats_;
    std::vector<int64_t> rates_;
    size_t currentFormat_ = 0;
    bool filling_ = false;

    std::string status_;  // the status line's text
    std::string message_; // the latest message for a person, shown after the counters
    uint64_t filesWritten_ = 0;
    // A redraw is queued with the main loop; set by the reading thread, cleared on the GUI thread.
    std::atomic<bool> redrawQueued_{false};
};

} // namespace zeldcam::app
