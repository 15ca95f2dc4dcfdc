// The maker's image processing set: the colour matrix switch, its nine coefficients (64 = 1.0)
// and a stored value the colour page keeps, each as a ControlRecord. Ids 11, 12 and the defect
// pixel ids (32, 36 to 39) belong to the defect pixel handlers. Passive level, no lock: each value
// is one word, stored and loaded whole, and the conversions pick them up between frames.
#pragma once

#include "driver_src/controls/standard_properties.h"

void GetImageProcessing(PropertyRequest& request);
void SetImageProcessing(PropertyRequest& request);
