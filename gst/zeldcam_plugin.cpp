// libgstzeldcam.so: the plug-in that registers zeldcamsrc.
#include <gst/gst.h>

#include "gst/zeldcam_src.h"

namespace {

gboolean PluginInit(GstPlugin* plugin) {
    return gst_element_register(plugin, "zeldcamsrc", GST_RANK_NONE, GST_TYPE_ZELDCAM_SRC);
}

} // namespace

#define PACKAGE "zeldcam"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, zeldcam,
                  "The zeldcam IIDC camera capture stack as a source", PluginInit, "3.2.0", "Proprietary",
                  "zeldcam", "https://zeldcam.invalid/")
