// The items m4r_cam offers: Exposure and Gain, as static descriptors.
#pragma once

#include "core/tarnbase/item_descriptor.h"

namespace VCDAdapter {

extern const tarnbase::ItemDescriptor kExposureItem;
extern const tarnbase::ItemDescriptor kGainItem;

} // namespace VCDAdapter
