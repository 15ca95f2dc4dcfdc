// Red-blue swap: a top-down frame of the camera's RGB8 mode (red, green, blue per pixel) written
// as a bottom-up 24-bit RGB frame ("RGB3": blue, green, red per pixel).
#pragma once

#include <cstdint>

#include "driver_src/imaging/image_descriptor.h"

namespace zeldcam {

// Implementations, all byte-identical; they differ in how many pixels one step handles.
enum class RgbSwapTier : uint32_t {
    Plain,   // one pixel per step
    Sse2,    // 16 pixels: each byte picked by masks from the block and its copies two bytes over
    Shuffle, // 16 pixels: one byte shuffle per 16 bytes, the bytes of split pixels blended in
};

// By the processor feature word: SSE4.1 selects Shuffle, else SSE2 selects Sse2, else Plain.
RgbSwapTier SelectRgbSwapTier(uint32_t cpuFlags);

// Swaps bytes 0 and 2 of every 3-byte pixel. Width and height come from the destination; the
// source row pitch from source.Stride, the destination's from destination.Stride. Source row r
// lands in destination row Height-1-r; bytes of a destination row beyond 3 x Width are left
// alone. Writes nothing when the height is 0, when a stride is below 3 x Width or when either
// image's rows do not fit in its Size. Source and destination must not overlap.
void SwapRedBlueAndFlip(const ImageDescriptor& destination, const ImageDescriptor& source, uint32_t cpuFlags);

} // namespace zeldcam
