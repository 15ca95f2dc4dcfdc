// zeldcamsrc in real pipelines: every output format top-down with consecutive frames and times,
// state changes that pause and restart the stream, refusals as error messages, and the controls.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/colorbalance.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin_under_test.h"

namespace {

using zeldcam::gst_test::OfferedCaps;

const ::testing::Environment* const kGstShutdown =
    ::testing::AddGlobalTestEnvironment(new zeldcam::gst_test::GstShutdown);

// The frame number the simulated camera draws into the top-left 8x8 blocks of the image, read at
// the block centres of image row 4 from the top of a top-down frame.
uint32_t FrameNumberOf(const uint8_t* data, size_t stride, size_t bytesPerPixel, size_t sampleOffset) {
    uint32_t number = 0;
    for (size_t block = 0; block < 32; ++block) {
        const size_t x = block * 8 + 4;
        number = (number << 1) | (data[4 * stride + x * bytesPerPixel + sampleOffset] > 127 ? 1u : 0u);
    }
    return number;
}

// The filter orders of the Bayer structures among `caps`, each once.
std::vector<std::string> BayerFormatsIn(const GstCaps* caps) {
    std::vector<std::string> formats;
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstStructure* structure = gst_caps_get_structure(caps, i);
        const char* format = gst_structure_get_string(structure, "format");
        if (gst_structure_has_name(structure, "video/x-bayer") && format != nullptr &&
            std::find(formats.begin(), formats.end(), format) == formats.end()) {
            formats.emplace_back(format);
        }
    }
    return formats;
}

// Where along a row pair of the colour bars a mosaic, read with the filter order `format` ("bggr":
// blue at the top left), first shows light through red but not blue, and where through blue but not
// red. The bars run white, yellow, cyan, ... from the left: yellow light has no blue, cyan no red.
struct FirstSingleColours {
    size_t redOnly = SIZE_MAX, blueOnly = SIZE_MAX;
};
FirstSingleColours FindSingleColours(const uint8_t* mosaic, size_t stride, size_t width, size_t top,
                                     const std::string& format) {
    constexpr uint8_t kDark = 32, kLit = 64;
    FirstSingleColours first;
    for (size_t x = 0; x + 1 < width; x += 2) {
        uint8_t red = 0, blue = 0;
        for (size_t cell = 0; cell < 4; ++cell) {
            const uint8_t sample = mosaic[(top + cell / 2) * stride + x + cell % 2];
            red = format[cell] == 'r' ? sample : red;
            blue = format[cell] == 'b' ? sample : blue;
        }
        if (red > kLit && blue < kDark) {
            first.redOnly = std::min(first.redOnly, x);
        }
        if (blue > kLit && red < kDark) {
            first.blueOnly = std::min(first.blueOnly, x);
        }
    }
    return first;
}

class ZeldcamSrc : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zeldcam::gst_test::LoadZeldcamPlugin(); }
    void TearDown() override {
        if (pipeline_) {
            gst_element_set_state(pipeline_, GST_STATE_NULL);
            gst_object_unref(pipeline_);
            pipeline_ = nullptr;
        }
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(StateDir()); }
    static std::string StateDir() { return zeldcam::gst_test::TestStateDir(); }

    // "zeldcamsrc camera=... ! <caps> ! appsink name=sink"
    void Launch(const std::string& camera, const std::string& caps, const std::string& extra = "") {
        const std::string state = StateDir();
        const std::string description = "zeldcamsrc name=src camera=" + camera + " state-dir=" + state + " " +
                                        extra + " ! " + caps +
                                        " ! appsink name=sink sync=false max-buffers=64";
        GError* error = nullptr;
        pipeline_ = gst_parse_launch(description.c_str(), &error);
        ASSERT_EQ(error, nullptr) << error->message;
        sink_ = gst_bin_get_by_name(GST_BIN(pipeline_), "sink");
        source_ = gst_bin_get_by_name(GST_BIN(pipeline_), "src");
        gst_object_unref(sink_); // the pipeline keeps them
        gst_object_unref(source_);
    }
    GstStateChangeReturn Play() { return SetState(GST_STATE_PLAYING); }
    GstStateChangeReturn SetState(GstState state) {
        gst_element_set_state(pipeline_, state);
        return gst_element_get_state(pipeline_, nullptr, nullptr, 10 * GST_SECOND);
    }
    // The next sample, or null at EOS or after 10 s.
    GstSample* Pull() { return gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), 10 * GST_SECOND); }

    // The first error message on the bus within `timeout`, as text; empty when none came.
    std::string ErrorMessage(GstClockTime timeout = 10 * GST_SECOND) {
        GstBus* bus = gst_element_get_bus(pipeline_);
        GstMessage* message = gst_bus_timed_pop_filtered(bus, timeout, GST_MESSAGE_ERROR);
        gst_object_unref(bus);
        if (message == nullptr) {
            return {};
        }
        GError* error = nullptr;
        gchar* debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        std::string text = std::string(error->message) + " | " + (debug ? debug : "");
        g_error_free(error);
        g_free(debug);
        gst_message_unref(message);
        return text;
    }

    GstElement* pipeline_ = nullptr;
    GstElement* sink_ = nullptr;
    GstElement* source_ = nullptr;
};

TEST_F(ZeldcamSrc, EveryFormatArrivesTopDownWithConsecutiveFramesAndTimes) {
    const struct {
        const char* camera;
        const char* caps;
        size_t bytesPerPixel, sampleOffset;
    } cases[] = {
        // Modest rates for the Format_7 cameras: at their fastest (over 200 frames a second) a loaded
        // machine may rightly see a frame dropped, and the frame numbers must run without gaps here.
        {"mono-fixed", "video/x-raw,format=GRAY8,width=640,height=480,framerate=30/1", 1, 0},
        {"color-f7", "video/x-raw,format=BGR,width=640,height=480,framerate=30/1", 3, 0},
        {"color-f7", "video/x-raw,format=BGRx,width=320,height=240,framerate=30/1", 4, 0},
        {"yuv-fixed", "video/x-raw,format=UYVY,width=640,height=480", 2, 1},
        {"yuv-fixed", "video/x-bayer,width=640,height=480", 1, 0},
        {"bin-f7", "video/x-raw,format=GRAY16_BE,width=640,height=480,framerate=30/1", 2, 0},
    };
    constexpr int kFrames = 6;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.camera) + " " + c.caps);
        Launch(c.camera, c.caps, "num-buffers=" + std::to_string(kFrames));
        ASSERT_EQ(Play(), GST_STATE_CHANGE_SUCCESS);
        std::vector<uint32_t> numbers;
        std::vector<guint64> offsets;
        GstClockTime lastTime = 0;
        for (int i = 0; i < kFrames; ++i) {
            GstSample* sample = Pull();
            ASSERT_NE(sample, nullptr) << "frame " << i;
            GstBuffer* buffer = gst_sample_get_buffer(sample);
            const GstStructure* caps = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
            int width = 0;
            gst_structure_get_int(caps, "width", &width);
            const size_t stride = GST_ROUND_UP_4(size_t(width) * c.bytesPerPixel);
            GstMapInfo map;
            ASSERT_TRUE(gst_buffer_map(buffer, &map, GST_MAP_READ));
            numbers.push_back(FrameNumberOf(map.data, stride, c.bytesPerPixel, c.sampleOffset));
            gst_buffer_unmap(buffer, &map);
            offsets.push_back(GST_BUFFER_OFFSET(buffer));
            EXPECT_TRUE(GST_BUFFER_DURATION_IS_VALID(buffer) && GST_BUFFER_DURATION(buffer) > 0);
            if (i > 0) {
                EXPECT_GT(GST_BUFFER_PTS(buffer), lastTime);
            }
            lastTime = GST_BUFFER_PTS(buffer);
            gst_sample_unref(sample);
        }
        // The camera runs in real time: on a loaded machine a whole frame can pass while no
        // receive buffer is attached, and the bus loses it before the driver sees it (it then
        // numbers the next picture on). So the frames must come in order, each new, and the
        // driver's picture numbers without gaps.
        for (size_t i = 1; i < numbers.size(); ++i) {
            EXPECT_GT(numbers[i], numbers[i - 1]) << "frame numbers read from the top-left blocks";
            EXPECT_EQ(offsets[i], offsets[i - 1] + 1) << "picture numbers";
        }
        EXPECT_EQ(Pull(), nullptr) << "end of stream after num-buffers";
        EXPECT_TRUE(gst_app_sink_is_eos(GST_APP_SINK(sink_)));
        TearDown();
    }
}

TEST_F(ZeldcamSrc, PausingKeepsCountingAndReadyRestartsTheStream) {
    Launch("mono-fixed", "video/x-raw,format=GRAY8,width=640,height=480,framerate=60/1");
    ASSERT_EQ(Play(), GST_STATE_CHANGE_SUCCESS);
    auto offsetOfNext = [this] {
        GstSample* sample = Pull();
        EXPECT_NE(sample, nullptr);
        const guint64 offset = sample ? GST_BUFFER_OFFSET(gst_sample_get_buffer(sample)) : 0;
        if (sample) {
            gst_sample_unref(sample);
        }
        return offset;
    };
    guint64 last = 0;
    for (int i = 0; i < 3; ++i) {
        last = offsetOfNext();
    }
    EXPECT_EQ(SetState(GST_STATE_PAUSED), GST_STATE_CHANGE_NO_PREROLL);
    EXPECT_EQ(Play(), GST_STATE_CHANGE_SUCCESS);
    EXPECT_GT(offsetOfNext(), last) << "the picture numbers go on after a pause";

    EXPECT_EQ(SetState(GST_STATE_READY), GST_STATE_CHANGE_SUCCESS);
    EXPECT_EQ(Play(), GST_STATE_CHANGE_SUCCESS);
    for (int i = 0; i < 3; ++i) {
        GstSample* sample = Pull();
        ASSERT_NE(sample, nullptr) << "frames flow again after READY";
        gst_sample_unref(sample);
    }
}

TEST_F(ZeldcamSrc, WhatCannotBeHadIsAnErrorMessage) {
    Launch("mono-fixed", "video/x-raw,format=BGR,width=640,height=480");
    Play();
    const std::string refusal = ErrorMessage();
    EXPECT_NE(refusal.find("the camera offers video/x-raw, format=(string)GRAY8"), std::string::npos)
        << "mono-fixed offers no BGR, and says what it does offer: " << refusal;
    TearDown();

    Launch("no-such-camera.json", "video/x-raw");
    Play();
    EXPECT_NE(ErrorMessage().find("no-such-camera.json"), std::string::npos);
    TearDown();

    Launch(ZELDCAM_SHORT_FRAMES_PROFILE, "video/x-raw,format=BGR,width=1280,height=960");
    Play();
    EXPECT_NE(ErrorMessage().find("short of a whole picture"), std::string::npos)
        << "a camera that never sends a whole frame is an error, not a wait";
}

// A scalable range's rates depend on the size: the caps may only fix a rate the camera runs at with
// the size chosen, so that the times downstream sees are the camera's.
TEST_F(ZeldcamSrc, CapsFixOnlyRatesTheCameraRunsAtThatSize) {
    Launch("color-f7", "video/x-raw,format=BGR,width=640,height=480,framerate=1000/1");
    Play();
    EXPECT_NE(ErrorMessage().find("1000/1"), std::string::npos)
        << "no range runs 640x480 at 1000 frames a second";
    TearDown();

    for (const char* caps : {"video/x-raw,format=BGR,width=640,height=480",
                             "video/x-raw,format=BGR,width=640,height=480,framerate=[ 100/1, 1000/1 ]"}) {
        Launch("color-f7", caps);
        ASSERT_EQ(Play(), GST_STATE_CHANGE_SUCCESS) << caps;
        GstSample* sample = Pull();
        ASSERT_NE(sample, nullptr) << caps;
        int num = 0, den = 0;
        ASSERT_TRUE(gst_structure_get_fraction(gst_caps_get_structure(gst_sample_get_caps(sample), 0),
                                               "framerate", &num, &den));
        const GstClockTime duration = GST_BUFFER_DURATION(gst_sample_get_buffer(sample));
        EXPECT_NEAR(double(duration), 1e9 * den / num, 1e9 * den / num * 1e-3)
            << caps << ": the caps say " << num << "/" << den << " and the frames last " << duration << " ns";
        gst_sample_unref(sample);
        TearDown();
    }
}

TEST_F(ZeldcamSrc, ControlsReachTheCamera) {
    Launch("color-f7", "video/x-raw,format=BGR,width=640,height=480", "exposure=0.02 gain=100");
    ASSERT_EQ(Play(), GST_STATE_CHANGE_SUCCESS);
    gdouble exposure = 0;
    gint gain = 0;
    g_object_get(source_, "exposure", &exposure, "gain", &gain, nullptr);
    EXPECT_NEAR(exposure, 0.02, 1e-6);
    EXPECT_EQ(gain, 100);

    g_object_set(source_, "auto-gain", TRUE, nullptr);
    gboolean automatic = FALSE;
    g_object_get(source_, "auto-gain", &automatic, nullptr);
    EXPECT_TRUE(automatic);

    GstColorBalance* balance = GST_COLOR_BALANCE(source_);
    const GList* channels = gst_color_balance_list_channels(balance);
    GstColorBalanceChannel* brightness = nullptr;
    for (const GList* item = channels; item != nullptr; item = item->next) {
        auto* channel = static_cast<GstColorBalanceChannel*>(item->data);
        if (std::string(channel->label) == "brightness") {
            brightness = channel;
        }
    }
    ASSERT_NE(brightness, nullptr);
    EXPECT_EQ(brightness->max_value, 255);
    gst_color_balance_set_value(balance, brightness, 77);
    EXPECT_EQ(gst_color_balance_get_value(balance, brightness), 77);
}

// Raw mosaic is offered as video/x-bayer, labelled with the order of the filter the camera's sensor
// sits behind; grey, demosaiced and monochrome ranges never are.
TEST_F(ZeldcamSrc, OnlyRawMosaicIsOfferedAsBayer) {
    const struct {
        const char* camera;
        std::vector<std::string> bayer;
    } cases[] = {
        {"yuv-fixed", {"bggr"}}, // its 8-bit grey modes send the sensor's mosaic
        {"color-f7", {}},        // the driver demosaics its Format_7 Bayer mode; its Mono8 mode is grey
        {"mono-fixed", {}},
        {"bin-f7", {}},
    };
    for (const auto& c : cases) {
        GstElement* source = gst_element_factory_make("zeldcamsrc", nullptr);
        g_object_set(source, "camera", c.camera, "state-dir", StateDir().c_str(), nullptr);
        GstCaps* caps = OfferedCaps(source);
        gst_object_unref(source);
        ASSERT_NE(caps, nullptr) << c.camera;
        EXPECT_EQ(BayerFormatsIn(caps), c.bayer) << c.camera;
        gst_caps_unref(caps);
    }
}

TEST_F(ZeldcamSrc, BayerFramesAreTheMosaicInTheOrderTheirCapsName) {
    Launch("yuv-fixed", "video/x-bayer,width=640,height=480");
    ASSERT_EQ(Play(), GST_STATE_CHANGE_SUCCESS);
    GstSample* sample = Pull();
    ASSERT_NE(sample, nullptr);
    const GstStructure* caps = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
    const char* format = gst_structure_get_string(caps, "format");
    ASSERT_NE(format, nullptr);
    EXPECT_STREQ(format, "bggr");
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    EXPECT_EQ(gst_buffer_get_size(buffer), 640u * 480u) << "one byte a sample, rows of 640";
    GstMapInfo map;
    ASSERT_TRUE(gst_buffer_map(buffer, &map, GST_MAP_READ));
    // Row 16: below the frame number, within the bars.
    const FirstSingleColours first = FindSingleColours(map.data, 640, 640, 16, format);
    gst_buffer_unmap(buffer, &map);
    gst_sample_unref(sample);
    ASSERT_NE(first.redOnly, SIZE_MAX) << "no cell of red light without blue (the yellow bar)";
    ASSERT_NE(first.blueOnly, SIZE_MAX) << "no cell of blue light without red (the cyan bar)";
    EXPECT_LT(first.redOnly, first.blueOnly) << "the yellow bar lies left of the cyan one";
}

} // namespace
