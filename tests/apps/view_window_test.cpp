// The live viewer over the real stack and a real (virtual) display: every output format shown the
// right way up with its drops counted, pausing and switching formats, the driver's overlay, snapshots and
// recordings, the property frame changing what the picture shows, and a close that gives back
// everything the stack took.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cairo.h>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "client/src/camera_controls.h"
#include "apps/zeldcam/page_server.h"
#include "client/src/video_ranges.h"
#include "apps/zeldcam/stack_internals.h"
#include "apps/zeldcam/viewer/view_window.h"
#include "platform/dshow/property_frame.h"
#include "platform/kernel/pool.h"
#include "platform/win32/gtk/gtk_display.h"
#include "platform/win32/user32.h"
#include "platform/win32/user_input.h"
#include "proppages/resource_ids.h"

namespace zeldcam::app {
namespace {

namespace fs = std::filesystem;

// Generous: a loaded machine may be slow, but a working stream never stalls this long.
constexpr auto kStall = std::chrono::milliseconds(15000);

int Luma(uint32_t pixel) {
    return int((pixel >> 16 & 0xFF) * 299 + (pixel >> 8 & 0xFF) * 587 + (pixel & 0xFF) * 114) / 1000;
}

// The mean luma of a PNG file, 0 to 255.
double MeanBrightness(const std::string& path) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    EXPECT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS) << path;
    const int width = cairo_image_surface_get_width(surface),
              height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    double sum = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            sum += Luma(reinterpret_cast<const uint32_t*>(data + size_t(y) * stride)[x]);
        }
    }
    cairo_surface_destroy(surface);
    return width * height > 0 ? sum / (double(width) * height) : 0;
}

// The viewer's window among the application's top-level windows.
GtkWidget* ViewerToplevel() {
    GtkWidget* found = nullptr;
    GList* list = gtk_window_list_toplevels();
    for (GList* at = list; at != nullptr; at = at->next) {
        const char* title = gtk_window_get_title(GTK_WINDOW(at->data));
        if (title != nullptr && std::string(title) == "zeldcam view") {
            found = GTK_WIDGET(at->data);
        }
    }
    g_list_free(list);
    return found;
}

class Viewer : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!AttachGtkDisplay(error)) {
            GTEST_SKIP() << error;
        }
        dir_ = fs::temp_directory_path() / ("zeldcam-view-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        window.reset();
        fs::remove_all(dir_);
    }
    void Open(const std::string& camera, const std::string& fourcc, std::optional<FrameSize> size = {},
              std::optional<double> fps = {}) {
        ViewSettings settings;
        settings.cameras = {camera, "mono-fixed"};
        settings.stateDir = (dir_ / "state").string();
        settings.fourcc = fourcc;
        settings.size = size;
        settings.fps = fps;
        window.reset(); // one camera system at a time, as the window itself switches
        window = std::make_unique<ViewWindow>(settings);
    }
    uint32_t PixelAt(uint32_t x, uint32_t y) {
        uint32_t pixel = 0;
        window->View()->WithPicture([&](const DisplayPicture& picture) {
            ASSERT_LT(x, picture.width);
            ASSERT_LT(y, picture.height);
            pixel = picture.pixels[size_t(y) * picture.width + x];
        });
        return pixel;
    }
    std::string File(const char* name) const { return (dir_ / name).string(); }

    fs::path dir_;
    std::unique_ptr<ViewWindow> window;
};

// Format_7 cameras at 30 frames a second: a loaded machine keeps up with the driver's conversion.
struct FormatCase {
    const char* camera;
    const char* fourcc;
    std::optional<FrameSize> size;
    std::optional<double> fps;
};

TEST_F(Viewer, EveryFormatIsShownTopUpWithItsDropsCounted) {
    const FormatCase cases[] = {{"color-f7", "RGB3", FrameSize{640, 480}, 30},
                                {"mono-fixed", "Y800", std::nullopt, std::nullopt},
                                {"bin-f7", "Y16", FrameSize{640, 480}, 30},
                                {"yuv-fixed", "UYVY", std::nullopt, std::nullopt}};
    for (const FormatCase& test : cases) {
        SCOPED_TRACE(std::string(test.camera) + " " + test.fourcc);
        Open(test.camera, test.fourcc, test.size, test.fps);
        ASSERT_TRUE(window->RunUntilFrames(10, kStall)) << window->Status();
        const ViewCounters counters = window->Counters();
        EXPECT_EQ(counters.shortFrames, 0u);
        // The camera keeps its own pace: on a loaded machine a frame may find no read waiting and
        // be dropped. Drops must then be counted and shown; without them the rate is the camera's.
        const double expected = 1e7 / double(window->View()->Format().interval);
        // The rate chooser names the rate the stream runs at, listed by the driver or not (a
        // scalable range runs between the packet sizes its list names).
        char rate[32];
        std::snprintf(rate, sizeof(rate), "%.3g fps", expected);
        EXPECT_EQ(window->RateShown(), rate);
        if (counters.drops.total == 0)
            EXPECT_NEAR(counters.framesPerSecond, expected, expected * 0.2); // times jitter on a busy machine
        else
            EXPECT_LE(counters.framesPerSecond, expected * 1.2) << "drops only ever lower the rate";
        const uint32_t width = window->View()->Format().width;
        const uint32_t height = window->View()->Format().height;
        // The frame-number blocks (their high bits black) at the top left, over the bars.
        EXPECT_EQ(Luma(PixelAt(4, 4)), 0);
        EXPECT_GT(Luma(PixelAt(4, 12)), 20);
        // The grey gradient along the bottom, dark at the left and bright at the right.
        EXPECT_GT(Luma(PixelAt(width - 10, height - 4)), Luma(PixelAt(10, height - 4)) + 40);
        // The stream goes on meanwhile: the line shows the counts as they are when it is drawn.
        const std::string status = window->Status();
        const size_t drops = status.find("dropped ");
        unsigned long long total = 0, noRequest = 0, queue = 0, data = 0;
        ASSERT_NE(drops, std::string::npos) << status;
        EXPECT_EQ(std::sscanf(status.c_str() + drops, "dropped %llu (no request %llu, queue %llu, data %llu)",
                              &total, &noRequest, &queue, &data),
                  4)
            << status;
        window.reset();
    }
}

TEST_F(Viewer, PausingKeepsTheCountersAndSwitchingFormatRestartsTheStream) {
    Open("color-f7", "RGB3", FrameSize{640, 480}, 30);
    ASSERT_TRUE(window->RunUntilFrames(5, kStall));
    window->SetPlaying(false);
    EXPECT_FALSE(window->View()->Running());
    const uint64_t paused = window->Counters().delivered;
    EXPECT_GE(paused, 5u);
    EXPECT_NE(window->Status().find("paused"), std::string::npos);
    window->SetPlaying(true);
    ASSERT_TRUE(window->RunUntilFrames(paused + 5, kStall));

    size_t grey = 0;
    while (grey < window->Formats().size() && !window->Formats()[grey].label.starts_with("Y800 320x240 ")) {
        ++grey;
    }
    ASSERT_LT(grey, window->Formats().size());
    ASSERT_EQ(window->SelectFormat(grey, 333333), ""); // 30 frames a second
    EXPECT_LT(window->Counters().delivered, paused);
    ASSERT_TRUE(window->RunUntilFrames(5, kStall));
    EXPECT_EQ(window->View()->Format().width, 320u);
    EXPECT_EQ(window->View()->Format().interval, 333333);
    EXPECT_EQ(window->Counters().drops.total, 0u) << "the driver's counts start again too";

    // Another camera from the list, which has no RGB3: its first range.
    ASSERT_EQ(window->SelectCamera(1), "");
    ASSERT_TRUE(window->RunUntilFrames(3, kStall));
    EXPECT_EQ(window->View()->Camera()->identity().profile, "mono-fixed");
    EXPECT_EQ(window->View()->Format().fourcc, "Y800");
}

TEST_F(Viewer, OverlaySnapshotAndRecordingGoThroughTheDriverAndTheFrameFiles) {
    Open("mono-fixed", "Y800");
    ASSERT_EQ(window->SetOverlay(true), "");
    EXPECT_EQ(window->View()->Camera()->control("overlay")->value, 1);
    ASSERT_EQ(window->SetOverlay(false), "");
    EXPECT_EQ(window->View()->Camera()->control("overlay")->value, 0);

    window->View()->TakeSnapshot(File("shot.png"));
    window->View()->StartRecording(File("clip.y4m"));
    ASSERT_TRUE(window->RunUntilFrames(6, kStall));
    window->View()->StopRecording();
    EXPECT_EQ(window->View()->FileNews(), "wrote " + File("clip.y4m"));
    EXPECT_GT(fs::file_size(File("shot.png")), 0u);
    std::ifstream clip(File("clip.y4m"));
    std::string header;
    std::getline(clip, header);
    EXPECT_EQ(header.rfind("YUV4MPEG2 W640 H480", 0), 0u) << header;
}

TEST_F(Viewer, ExposureSetInThePropertyFrameChangesThePicture) {
    Open("color-f7", "RGB3", FrameSize{640, 480}, 30);
    ASSERT_TRUE(window->RunUntilFrames(5, kStall));
    EXPECT_NE(window->OpenProperties().find("not registered"), std::string::npos);
    EXPECT_EQ(window->Properties(), nullptr);

    std::string error;
    ASSERT_EQ(RunServerRegistration(PageServerPath(), true, error), S_OK) << error;
    ASSERT_EQ(window->OpenProperties(), "");
    PropertyFrame* frame = window->Properties();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(window->RunUntilFrames(window->Counters().delivered + 5, kStall))
        << "the picture keeps running";
    ASSERT_EQ(window->Screenshot(File("before.png")), "");

    HWND slider = GetDlgItem(frame->ActivePageWindow(), orvex::video::kExposureSlider);
    ASSERT_NE(slider, nullptr);
    ASSERT_TRUE(user_input::MoveThumb(slider, 0)); // the shortest exposure
    ASSERT_TRUE(user_input::ClickButton(GetDlgItem(frame->Window(), IDOK)));
    EXPECT_TRUE(frame->Finished());
    ASSERT_TRUE(window->RunUntilFrames(window->Counters().delivered + 10, kStall));
    ASSERT_EQ(window->Screenshot(File("after.png")), "");
    EXPECT_LT(MeanBrightness(File("after.png")), MeanBrightness(File("before.png")) - 10);
    // The status line's timer lets the finished frame go.
    const auto end = std::chrono::steady_clock::now() + kStall;
    while (window->Properties() != nullptr && std::chrono::steady_clock::now() < end) {
        gtk_main_iteration_do(TRUE);
    }
    EXPECT_EQ(window->Properties(), nullptr);
}

// Ctrl-C ends the viewer as its close box does: the stream stops, the pin closes and the driver
// keeps what the property frame changed, for the next run to find.
TEST_F(Viewer, CtrlCClosesTheWindowAndTheDriverKeepsThePropertyFramesChanges) {
    Open("color-f7", "RGB3", FrameSize{640, 480}, 30);
    window->CloseOnInterrupt();
    std::string error;
    ASSERT_EQ(RunServerRegistration(PageServerPath(), true, error), S_OK) << error;
    ASSERT_TRUE(window->RunUntilFrames(3, kStall));
    const double before = window->View()->Camera()->control("exposure_abs")->value;
    ASSERT_EQ(window->OpenProperties(), "");
    PropertyFrame* frame = window->Properties();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(
        user_input::MoveThumb(GetDlgItem(frame->ActivePageWindow(), orvex::video::kExposureSlider), 0));
    ASSERT_TRUE(user_input::ClickButton(GetDlgItem(frame->Window(), IDOK)));
    const double changed = window->View()->Camera()->control("exposure_abs")->value;
    ASSERT_LT(changed, before);

    ASSERT_EQ(std::raise(SIGINT), 0);
    window->RunUntilClosed();
    EXPECT_TRUE(window->Interrupted());
    EXPECT_TRUE(window->Closed());

    Open("color-f7", "RGB3", FrameSize{640, 480}, 30);
    EXPECT_FLOAT_EQ(window->View()->Camera()->control("exposure_abs")->value, changed);
    EXPECT_FALSE(window->Interrupted());
}

TEST_F(Viewer, ClosingTheWindowGivesBackEverythingTheStackTook) {
    const size_t before = pool::OutstandingBlocks();
    Open("color-f7", "RGB3", FrameSize{640, 480}, 30);
    std::string error;
    ASSERT_EQ(RunServerRegistration(PageServerPath(), true, error), S_OK) << error;
    ASSERT_EQ(window->OpenProperties(), "");
    ASSERT_TRUE(window->RunUntilFrames(5, kStall));
    EXPECT_GT(pool::OutstandingBlocks(), before);

    // The person closes the window with the property frame still open.
    window->View()->StartRecording(File("closing.y4m"));
    GtkWidget* toplevel = ViewerToplevel();
    ASSERT_NE(toplevel, nullptr);
    gtk_widget_destroy(toplevel);
    EXPECT_TRUE(window->Closed());
    EXPECT_FALSE(window->RunUntilFrames(1000, kStall));
    EXPECT_EQ(window->SelectFormat(0), "the window is closed");
    window.reset();
    EXPECT_EQ(pool::OutstandingBlocks(), before);
}

} // namespace
} // namespace zeldcam::app
