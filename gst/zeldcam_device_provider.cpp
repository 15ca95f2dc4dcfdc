#include "gst/zeldcam_device_provider.h"

#include <string>
#include <vector>

#include "gst/caps_mapping.h"
#include "gst/zeldcam_src.h"
#include "zeldcam/zeldcam.h"

GST_DEBUG_CATEGORY_STATIC(zeldcam_provider_debug);
#define GST_CAT_DEFAULT zeldcam_provider_debug

G_DECLARE_FINAL_TYPE(GstZeldcamDevice, gst_zeldcam_device, GST, ZELDCAM_DEVICE, GstDevice)

// One camera the provider found.
struct _GstZeldcamDevice {
    GstDevice parent;
    gchar* camera; // owned: what the element's "camera" property is set to (a profile or a profile file)
};

struct _GstZeldcamDeviceProvider {
    GstDeviceProvider parent;
};

G_DEFINE_TYPE(GstZeldcamDevice, gst_zeldcam_device, GST_TYPE_DEVICE)
G_DEFINE_TYPE(GstZeldcamDeviceProvider, gst_zeldcam_device_provider, GST_TYPE_DEVICE_PROVIDER)

namespace {

// Names the cameras to list, separated as in a search path; each is what zeldcamsrc's "camera" property
// takes.
constexpr const char* kCamerasVariable = "ZELDCAM_CAMERAS";

// The cameras named in ZELDCAM_CAMERAS, else the one the command line simulates when none is named.
std::vector<std::string> CamerasToList() {
    std::vector<std::string> cameras;
    if (const char* named = g_getenv(kCamerasVariable)) {
        gchar** names = g_strsplit(named, G_SEARCHPATH_SEPARATOR_S, -1);
        for (gchar** camera = names; *camera != nullptr; ++camera) {
            if (**camera != '\0') {
                cameras.emplace_back(*camera);
            }
        }
        g_strfreev(names);
    }
    return cameras.empty() ? std::vector<std::string>{"color-f7"} : cameras;
}

// What an application matches a camera by: its EUI-64 (as the settings store names the camera) and
// the profile it was simulated from.
GstStructure* PropertiesOf(const zeldcam::CameraIdentity& camera) {
    gchar* serial = g_strdup_printf("%016" G_GINT64_MODIFIER "X", camera.eui64);
    GstStructure* properties = gst_structure_new(
        "zeldcam-proplist", "device.api", G_TYPE_STRING, "zeldcam", "device.bus", G_TYPE_STRING, "ieee1394",
        "device.serial", G_TYPE_STRING, serial, "device.vendor.name", G_TYPE_STRING, camera.vendor.c_str(),
        "device.product.name", G_TYPE_STRING, camera.model.c_str(), "zeldcam.profile", G_TYPE_STRING,
        camera.profile.c_str(), nullptr);
    g_free(serial);
    return properties;
}

GstDevice* DeviceOf(const std::string& camera, const zeldcam::Camera& started) {
    const zeldcam::CameraIdentity& identity = started.identity();
    const std::string displayName = identity.vendor + " " + identity.model;
    GstCaps* caps = zeldcam::gst::CapsOfRanges(started.formats());
    GstStructure* properties = PropertiesOf(identity);
    auto* device = GST_ZELDCAM_DEVICE(g_object_new(gst_zeldcam_device_get_type(), "display-name",
                                                   displayName.c_str(), "caps", caps, "device-class",
                                                   "Video/Source", "properties", properties, nullptr));
    device->camera = g_strdup(camera.c_str());
    gst_caps_unref(caps); // the device keeps its own reference, and a copy of the properties
    gst_structure_free(properties);
    return GST_DEVICE(device);
}

// Each camera is started as zeldcamsrc starts it (the same profile and settings store, so the same
// ranges), read, and shut down before the next: a probe leaves nothing running. Starting a camera
// takes its driver a few hundred milliseconds, which is why only the cameras named are listed.
GList* Probe(GstDeviceProvider* provider) {
    GList* devices = nullptr;
    for (const std::string& camera : CamerasToList()) {
        try {
            const std::unique_ptr<zeldcam::System> system = zeldcam::System::Open({.cameras = {camera}});
            devices = g_list_append(devices, DeviceOf(camera, system->camera(0)));
        } catch (const zeldcam::Error& error) {
            GST_WARNING_OBJECT(provider, "%s is left out: %s", camera.c_str(), error.what());
        }
    }
    return devices;
}

GstElement* CreateElement(GstDevice* device, const gchar* name) {
    GstElement* element = gst_element_factory_make("zeldcamsrc", name);
    if (element != nullptr) {
        g_object_set(element, "camera", GST_ZELDCAM_DEVICE(device)->camera, nullptr);
    }
    return element;
}

// A zeldcamsrc takes another camera only before it starts: once started it runs its camera until NULL.
gboolean ReconfigureElement(GstDevice* device, GstElement* element) {
    if (!GST_IS_ZELDCAM_SRC(element) || GST_STATE(element) != GST_STATE_NULL) {
        return FALSE;
    }
    g_object_set(element, "camera", GST_ZELDCAM_DEVICE(device)->camera, nullptr);
    return TRUE;
}

void FinalizeDevice(GObject* object) {
    g_free(GST_ZELDCAM_DEVICE(object)->camera);
    G_OBJECT_CLASS(gst_zeldcam_device_parent_class)->finalize(object);
}

} // namespace

static void gst_zeldcam_device_class_init(GstZeldcamDeviceClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = FinalizeDevice;
    GST_DEVICE_CLASS(klass)->create_element = CreateElement;
    GST_DEVICE_CLASS(klass)->reconfigure_element = ReconfigureElement;
}

static void gst_zeldcam_device_init(GstZeldcamDevice*) {}

static void gst_zeldcam_device_provider_class_init(GstZeldcamDeviceProviderClass* klass) {
    GstDeviceProviderClass* provider = GST_DEVICE_PROVIDER_CLASS(klass);
    provider->probe = Probe;
    gst_device_provider_class_set_static_metadata(
        provider, "zeldcam camera provider", "Source/Video/Hardware",
        "The cameras zeldcamsrc opens: those ZELDCAM_CAMERAS names (profiles or profile files, separated by "
        "':'), else color-f7",
        "zeldcam developers");
    GST_DEBUG_CATEGORY_INIT(zeldcam_provider_debug, "zeldcamdeviceprovider", 0, "zeldcam camera provider");
}

static void gst_zeldcam_device_provider_init(GstZeldcamDeviceProvider*) {}
