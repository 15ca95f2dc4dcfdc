// The maker's control set (PROPSETID_ORVEX_CONTROL): register pass-through, features in register
// and physical units, white balance, trigger, automatic functions, Format_7 placement and binning,
// and the maker's control registers. An id it does not know: STATUS_NOT_IMPLEMENTED.
#pragma once

#include "driver_src/controls/property_request.h"

void GetMakerControl(PropertyRequest& request);
void SetMakerControl(PropertyRequest& request);
