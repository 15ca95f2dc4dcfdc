// The frame walk shared by the conversions that turn a top-down camera frame into a bottom-up
// 24-bit RGB frame one row at a time: the fit checks, then source row r into destination row
// Height-1-r.
#pragma once

#include <cstdint>

#include "driver_src/imaging/image_descriptor.h"

namespace zeldcam {

// Converts width pixels from in to out. The two rows never overlap.
using PixelRowFn = void (*)(uint8_t* out, const uint8_t* in, uint32_t width);

// Width and height come from the destination, the source row pitch from source.Stride. Only the
// first Width x destinationPixelBytes bytes of a destination row are handed to row, so the rest
// of the row is left alone. Writes nothing when the height is 0 or when either image's rows (of
// Width x its pixel bytes) do not fit in its Size.
void WriteRowsBottomUp(const ImageDescriptor& destination, uint32_t destinationPixelBytes,
                       const ImageDescriptor& source, uint32_t sourcePixelBytes, PixelRowFn row);

} // namespace zeldcam
