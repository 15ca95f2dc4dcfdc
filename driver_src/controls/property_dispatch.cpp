/*
 * Routes the stream class property gets and sets to a handler for each property set. Route builds
 * a PropertyRequest from the request block's descriptor and compares the property's set GUID with
 * a table in order. It then copies the handler's status and byte count back to the block. The get
 * table has ten sets and the set table six; any set in neither gets STATUS_NOT_IMPLEMENTED.
 */
#include "driver_src/controls/property_dispatch.h"

#include "driver_src/controls/maker_control_properties.h"
#include "driver_src/controls/debug_properties.h"
#include "driver_src/controls/image_properties.h"
#include "driver_src/controls/maker_info_properties.h"
#include "driver_src/controls/standard_properties.h"
#include "include/zeldcam/identifiers.h"

namespace {

using PropertyHandler = void (*)(PropertyRequest& request);

// One property set and the handler that answers all its ids.
struct SetRoute {
    const GUID* Set;
    PropertyHandler Handler;
};

// The sets in the order a request's set is compared with them; the first match answers.
constexpr SetRoute kGetRoutes[] = {
    {&PROPSETID_VIDCAP_VIDEOPROCAMP, &GetVideoProcAmp},
    {&PROPSETID_VIDCAP_CAMERACONTROL, &GetCameraControl},
    {&zeldcam::ids::PROPSETID_ORVEX_CONTROL, &GetMakerControl},
    {&PROPSETID_VIDCAP_VIDEOCONTROL, &GetVideoControl},
    {&PROPSETID_VIDCAP_DROPPEDFRAMES, &GetDroppedFramesProperty},
    {&zeldcam::ids::PROPSETID_ORVEX_INFO, &GetMakerInfo},
    {&zeldcam::ids::PROPSETID_ORVEX_DESCRIPTOR, &GetMakerDescriptor},
    {&zeldcam::ids::PROPSETID_ORVEX_DEBUG, &GetDebugProperty},
    {&zeldcam::ids::PROPSETID_ORVEX_FRAMERATE, &GetFrameRateList},
    {&zeldcam::ids::PROPSETID_ORVEX_IMAGEPROC, &GetImageProcessing},
};
// The dropped-frames, info, descriptor and frame-rate sets are get only: a set on them matches no
// route and keeps STATUS_NOT_IMPLEMENTED.
constexpr SetRoute kSetRoutes[] = {
    {&PROPSETID_VIDCAP_VIDEOPROCAMP, &SetVideoProcAmp},
    {&PROPSETID_VIDCAP_CAMERACONTROL, &SetCameraControl},
    {&zeldcam::ids::PROPSETID_ORVEX_CONTROL, &SetMakerControl},
    {&PROPSETID_VIDCAP_VIDEOCONTROL, &SetVideoControl},
    {&zeldcam::ids::PROPSETID_ORVEX_DEBUG, &SetDebugProperty},
    {&zeldcam::ids::PROPSETID_ORVEX_IMAGEPROC, &SetImageProcessing},
};

template <size_t N> void Route(PHW_STREAM_REQUEST_BLOCK srb, const SetRoute (&routes)[N]) {
    const STREAM_PROPERTY_DESCRIPTOR* descriptor = srb->CommandData.PropertyInfo;
    // Cleared first, so a request refused below reports no bytes.
    srb->ActualBytesTransferred = 0;
    // Every handler reads the Set and Id of the KSPROPERTY, so the input must hold all of it.
    if (!descriptor || !descriptor->Property || descriptor->PropertyInputSize < sizeof(KSPROPERTY)) {
        srb->Status = STATUS_INVALID_PARAMETER;
        return;
    }
    // The answer buffer is the descriptor's PropertyInfo with the output size. Status starts as
    // STATUS_NOT_IMPLEMENTED, which stands when no route matches.
    PropertyRequest request{static_cast<DeviceExtension*>(srb->HwDeviceExtension),
                            descriptor->Property,
                            descriptor->PropertyInputSize,
                            descriptor->PropertyInfo,
                            descriptor->PropertyOutputSize,
                            0,
                            STATUS_NOT_IMPLEMENTED};
    // Only the first matching route runs.
    for (const SetRoute& route : routes) {
        if (descriptor->Property->Set == *route.Set) {
            route.Handler(request);
            break;
        }
    }
    // Whatever status and count the handler left, or the initial ones, go back to the block.
    srb->Status = request.Status;
    srb->ActualBytesTransferred = request.Returned;
}

} // namespace

void GetDeviceProperty(PHW_STREAM_REQUEST_BLOCK srb) {
    Route(srb, kGetRoutes);
}

void SetDeviceProperty(PHW_STREAM_REQUEST_BLOCK srb) {
    Route(srb, kSetRoutes);
}
