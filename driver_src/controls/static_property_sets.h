// The device property sets as the driver declares them before it knows the camera: every set, its
// items with their static support and minimum sizes, and the static range and default of the
// standard items. Capability discovery copies the table per device, then enables the items the
// camera supports and gives bound items the camera's range.
#pragma once

#include "platform/streamclass/ks.h"

inline constexpr ULONG kStaticPropertySetCount = 10;
extern const KSPROPERTY_SET kStaticPropertySets[kStaticPropertySetCount];
