// The defect pixel ids of the maker's image-processing set, on a camera with a defect pixel map:
// correction on or off, showing the defects, the list itself, and saving it to or loading it from
// the camera's memory.
#pragma once

#include "driver_src/controls/property_request.h"

// Answer the request (ids 32 and 36-39); a device without a map, and any other id of the set that
// reaches here, answer STATUS_NOT_IMPLEMENTED.
void GetDefectProperty(PropertyRequest& request);
void SetDefectProperty(PropertyRequest& request);
