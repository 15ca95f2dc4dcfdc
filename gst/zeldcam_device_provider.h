// zeldcamdeviceprovider: the cameras zeldcamsrc can open, for gst-device-monitor and for applications
// that let a person pick a camera. Each is a device of class "Video/Source" whose element is a
// zeldcamsrc set to that camera.
#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_ZELDCAM_DEVICE_PROVIDER (gst_zeldcam_device_provider_get_type())
G_DECLARE_FINAL_TYPE(GstZeldcamDeviceProvider, gst_zeldcam_device_provider, GST, ZELDCAM_DEVICE_PROVIDER,
                     GstDeviceProvider)

G_END_DECLS
