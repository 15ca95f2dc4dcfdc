// zeldcamsrc: a live GStreamer source over one camera of the simulated bus, through the driver's
// capture pin as any application uses it.
#pragma once

#include <gst/base/gstpushsrc.h>

G_BEGIN_DECLS

#define GST_TYPE_ZELDCAM_SRC (gst_zeldcam_src_get_type())
G_DECLARE_FINAL_TYPE(GstZeldcamSrc, gst_zeldcam_src, GST, ZELDCAM_SRC, GstPushSrc)

G_END_DECLS
