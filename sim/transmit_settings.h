// The settings the transmitter sends by, built from the camera's registers: the video mode, packet
// size and frame interval the camera reports are the ones it runs, and the light of a frame
// follows its shutter, gain and white balance.
#pragma once

#include "sim/camera_layout.h"
#include "sim/transmitter.h"

namespace sim {

// Called under the camera's lock.
TransmitSettings BuildTransmitSettings(const CameraLayout& layout, const CameraProfile& profile);

// The programmed mode's frame interval (100 ns units), or 1/30 s when the camera has no valid mode
// programmed. Automatic features step once per this period.
LONGLONG CurrentFramePeriod(const CameraLayout& layout, const CameraProfile& profile);

} // namespace sim
