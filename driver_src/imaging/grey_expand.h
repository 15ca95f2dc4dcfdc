// Grey expansion: an 8-bit grey frame ("Y800") written as a bottom-up 24-bit RGB frame ("RGB3")
// with blue, green and red all equal to the grey value.
#pragma once

#include <cstdint>

#include "driver_src/imaging/image_descriptor.h"

namespace zeldcam {

// Implementations, all byte-identical; they differ in how many pixels one step handles.
enum class GreyExpansionTier : uint32_t {
    Plain,   // one pixel per step
    Sse2,    // 16 pixels spread to 48 bytes by unpacking, masking and shifting
    Shuffle, // 16 pixels spread to 48 bytes by three byte shuffles
    Avx2,    // 32 pixels spread to 96 bytes by three byte shuffles of 256 bits
};

// By the processor feature words: SSE4.1 selects Avx2 when the extended word has AVX2, else
// Shuffle; else SSE2 selects Sse2; else Plain.
GreyExpansionTier SelectGreyExpansionTier(uint32_t cpuFlags, uint32_t cpuExtendedFlags);

// Width and height come from the destination, the source row pitch from the source. Source row
// r lands in destination row Height-1-r; bytes of a destination row beyond 3 x Width are left
// alone. Writes nothing when either image's rows do not fit in its Size.
void ExpandGreyToRgb24(const ImageDescriptor& destination, const ImageDescriptor& source, uint32_t cpuFlags,
                       uint32_t cpuExtendedFlags);

} // namespace zeldcam
