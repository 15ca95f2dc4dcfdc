/*
 * Judges how each frame request ended: a success clears the run of cancelled requests, any other
 * failure is reported at once, and a run of cancellations is reported only while no frame has yet
 * arrived.
 */
#include "apps/zeldcam/delivery_watch.h"

#include "apps/zeldcam/simulated_system.h"

namespace zeldcam::app {

std::string DeliveryWatch::Completed(NTSTATUS status) {
    if (status == STATUS_SUCCESS) {
        withoutFrame_ = 0;
        delivered_ = true;
        return {};
    }
    if (status != STATUS_CANCELLED)
        return "the stream failed (" + StatusName(status) + ")";
    if (++withoutFrame_ >= kShortFramesInARow && !delivered_)
        return "every frame the camera sent was short of a whole picture (" + std::to_string(withoutFrame_) +
               " in a row)";
    return {};
}

} // namespace zeldcam::app
