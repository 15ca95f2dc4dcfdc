// A delivered frame as the viewer shows it: every output format the driver delivers turned, in one
// pass, into 32-bit pixels (0x00RRGGBB in native byte order, cairo's RGB24) with the top row first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zeldcam/formats.h"

namespace zeldcam::app {

// Whether ConvertForDisplay knows frames of `fourcc`: Y800, BY8 (shown as its raw grey mosaic),
// Y16, UYVY, RGB3 and RGB4.
bool DisplayableFourcc(uint32_t fourcc);

// The bytes a whole frame of `format` takes; a shorter frame is not shown.
size_t FrameBytesOf(const StreamFormat& format);

// Converts a whole frame (FrameBytesOf bytes at `frame`) into `out`, whose rows are `outStride`
// pixels apart, turned top-down when the driver wrote it bottom-up. Y16 shows its most significant
// byte (the camera sends it first); UYVY uses integer full-range BT.601, as the camera encodes it.
void ConvertForDisplay(const StreamFormat& format, const uint8_t* frame, uint32_t* out, size_t outStride);

} // namespace zeldcam::app
