// libgstzeldcam.so: the plug-in that registers zeldcamsrc and the provider that lists its cameras.
#include <gst/gst.h>

#include "gst/zeldcam_device_provider.h"
#include "gst/zeldcam_src.h"

namespace {

gboolean PluginInit(GstPlugin* plugin) {
    // The provider at the lowest rank a device monitor asks: the simulated cameras come after real ones.
    return gst_element_register(plugin, "zeldcamsrc", GST_RANK_NONE, GST_TYPE_ZELDCAM_SRC) &&
           gst_device_provider_register(plugin, "zeldcamdeviceprovider", GST_RANK_MARGINAL,
                                        GST_TYPE_ZELDCAM_DEVICE_PROVIDER);
}

} // namespace

#define PACKAGE "zeldcam"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, zeldcam,
                  "The zeldcam IIDC camera capture stack as a source", PluginInit, "3.2.0", "Proprietary",
                  "zeldcam", "https://zeldcam.invalid/")
