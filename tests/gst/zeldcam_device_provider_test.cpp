// zeldcamdeviceprovider as a device monitor and an application use it: the cameras it lists, what it
// says of each, the element it makes for one, and a probe that leaves no camera running.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "plugin_under_test.h"

namespace {

using zeldcam::gst_test::OfferedCaps;

constexpr const char* kCamerasVariable = "ZELDCAM_CAMERAS";

// Devices as a list call hands them over, one reference each.
class Devices {
public:
    explicit Devices(GList* list) {
        for (GList* item = list; item != nullptr; item = item->next) {
            items_.push_back(GST_DEVICE(item->data));
        }
        g_list_free(list);
    }
    ~Devices() {
        for (GstDevice* device : items_) {
            gst_object_unref(device);
        }
    }
    Devices(const Devices&) = delete;
    Devices& operator=(const Devices&) = delete;
    const std::vector<GstDevice*>& Items() const { return items_; }

private:
    std::vector<GstDevice*> items_;
};

std::string DisplayName(GstDevice* device) {
    gchar* name = gst_device_get_display_name(device);
    std::string text = name ? name : "";
    g_free(name);
    return text;
}

std::string Property(GstDevice* device, const char* field) {
    GstStructure* properties = gst_device_get_properties(device);
    const char* value = properties ? gst_structure_get_string(properties, field) : nullptr;
    std::string text = value ? value : "";
    if (properties) {
        gst_structure_free(properties);
    }
    return text;
}

std::string CameraOf(GstElement* source) {
    gchar* camera = nullptr;
    g_object_get(source, "camera", &camera, nullptr);
    std::string text = camera ? camera : "";
    g_free(camera);
    return text;
}

// Threads of this process: a camera left running keeps its bus's.
size_t ThreadCount() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return size_t(std::distance(begin(tasks), end(tasks)));
}

class ZeldcamDeviceProvider : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zeldcam::gst_test::LoadZeldcamPlugin(); }
    static void TearDownTestSuite() { std::filesystem::remove_all(zeldcam::gst_test::TestStateDir()); }
    // The provider and its elements keep camera settings where the variables say, as zeldcamsrc does.
    void SetUp() override { g_setenv("ZELDCAM_STATE_DIR", zeldcam::gst_test::TestStateDir().c_str(), TRUE); }
    void TearDown() override {
        g_unsetenv(kCamerasVariable);
        g_unsetenv("ZELDCAM_STATE_DIR");
    }

    static GList* Probe() {
        GstDeviceProvider* provider = gst_device_provider_factory_get_by_name("zeldcamdeviceprovider");
        EXPECT_NE(provider, nullptr);
        GList* devices = provider ? gst_device_provider_get_devices(provider) : nullptr;
        if (provider) {
            gst_object_unref(provider);
        }
        return devices;
    }
};

TEST_F(ZeldcamDeviceProvider, ListsTheNamedCamerasEachWithTheCapsItsElementOffers) {
    const struct {
        const char* displayName;
        const char* serial; // the EUI-64
        const char* profile;
    } expected[] = {
        {"Generic Vision GV-640M", "00C0DE0100A10001", "mono-fixed"},
        {"Orvex Imaging ORX 1280C", "000A47100A100233", "yuv-fixed"},
    };
    // A camera that cannot be started is left out; the others are listed in the order named.
    g_setenv(kCamerasVariable, "mono-fixed:no-such-camera.json:yuv-fixed", TRUE);
    const Devices devices(Probe());
    ASSERT_EQ(devices.Items().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        GstDevice* device = devices.Items()[i];
        SCOPED_TRACE(expected[i].profile);
        EXPECT_EQ(DisplayName(device), expected[i].displayName);
        EXPECT_TRUE(gst_device_has_classes(device, "Video/Source"));
        EXPECT_EQ(Property(device, "device.serial"), expected[i].serial);
        EXPECT_EQ(Property(device, "zeldcam.profile"), expected[i].profile);

        GstElement* source = gst_device_create_element(device, nullptr);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(CameraOf(source), expected[i].profile);
        GstCaps* offered = OfferedCaps(source);
        gst_object_unref(source);
        ASSERT_NE(offered, nullptr);
        GstCaps* listed = gst_device_get_caps(device);
        EXPECT_TRUE(gst_caps_is_equal(listed, offered))
            << "listed: " << gst_caps_to_string(listed) << "\noffered: " << gst_caps_to_string(offered);
        gst_caps_unref(listed);
        gst_caps_unref(offered);

        // An element not yet started takes the device's camera; one of another kind does not.
        GstElement* other = gst_element_factory_make("zeldcamsrc", nullptr);
        g_object_set(other, "camera", "bin-f7", nullptr);
        EXPECT_TRUE(gst_device_reconfigure_element(device, other));
        EXPECT_EQ(CameraOf(other), expected[i].profile);
        gst_object_unref(other);
        GstElement* fake = gst_element_factory_make("fakesrc", nullptr);
        EXPECT_FALSE(gst_device_reconfigure_element(device, fake));
        gst_object_unref(fake);
    }
}

TEST_F(ZeldcamDeviceProvider, DeviceMonitorShowsTheDefaultCameraWhenNoneIsNamed) {
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    ASSERT_TRUE(gst_device_monitor_start(monitor));
    const Devices devices(gst_device_monitor_get_devices(monitor));
    gst_device_monitor_stop(monitor);
    gst_object_unref(monitor);
    std::vector<std::string> profiles;
    for (GstDevice* device : devices.Items()) {
        if (Property(device, "device.api") == "zeldcam") {
            profiles.push_back(Property(device, "zeldcam.profile"));
        }
    }
    EXPECT_EQ(profiles, std::vector<std::string>{"color-f7"});
}

TEST_F(ZeldcamDeviceProvider, ProbingLeavesNoCameraRunning) {
    g_setenv(kCamerasVariable, "color-f7", TRUE);
    // The first start in a process may bring up what the whole process shares; a probe adds nothing.
    { const Devices warmUp(Probe()); }
    const size_t before = ThreadCount();
    {
        const Devices devices(Probe());
        EXPECT_EQ(devices.Items().size(), 1u);
    }
    EXPECT_EQ(ThreadCount(), before);
}

} // namespace
