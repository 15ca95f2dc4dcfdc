// What the GStreamer suites share: the plug-in loaded from the build tree, a settings store of this run
// only, and the caps a started zeldcamsrc offers.
#pragma once

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace zeldcam::gst_test {

// GStreamer's own threads (its task pools, a device monitor's) are wound up before the process ends,
// so that the leak checker, which stops every thread to scan it, never meets one half gone.
class GstShutdown : public ::testing::Environment {
public:
    void TearDown() override { gst_deinit(); }
};

// Call from SetUpTestSuite.
inline void LoadZeldcamPlugin() {
    gst_init(nullptr, nullptr);
    ASSERT_TRUE(gst_registry_scan_path(gst_registry_get(), ZELDCAM_GST_PLUGIN_DIR) ||
                gst_registry_find_plugin(gst_registry_get(), "zeldcam") != nullptr);
}

// Camera settings of this run only: a setting one test leaves must not start the next.
inline std::string TestStateDir() {
    return ::testing::TempDir() + "zeldcamsrc-state-" + std::to_string(::getpid());
}

// The caps `source` offers once its camera runs (it starts leaving READY and stops again at NULL);
// null when the camera did not start.
inline GstCaps* OfferedCaps(GstElement* source) {
    GstCaps* caps = nullptr;
    // A live source does not preroll: PAUSED returns at once, its camera running.
    if (gst_element_set_state(source, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE) {
        GstPad* pad = gst_element_get_static_pad(source, "src");
        caps = gst_pad_query_caps(pad, nullptr);
        gst_object_unref(pad);
    }
    gst_element_set_state(source, GST_STATE_NULL);
    return caps;
}

} // namespace zeldcam::gst_test
