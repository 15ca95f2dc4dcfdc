// The one copy the element makes: a delivered frame into a downstream buffer.
#pragma once

#include <cstdint>

#include "zeldcam/formats.h"

namespace zeldcam::gst {

// Copies a frame of `format` into `out`, whose rows are `stride` bytes apart, turned top-down when
// the driver wrote it bottom-up.
void CopyTopDown(const StreamFormat& format, const uint8_t* frame, uint32_t stride, uint8_t* out);

} // namespace zeldcam::gst
