// Frame copy: a frame whose output layout equals its input layout, copied unchanged.
#pragma once

#include "driver_src/imaging/image_descriptor.h"

namespace zeldcam {

// Copies source into destination top to bottom without looking at FourCC. Nothing is copied
// when the two differ in Width or Height. Equal strides copy Height x Stride bytes as one block;
// different strides copy each row, the smaller stride's worth of bytes. Never reads or writes
// past either image's Size: a block or row that would is cut there.
void CopyFrame(const ImageDescriptor& destination, const ImageDescriptor& source);

} // namespace zeldcam
