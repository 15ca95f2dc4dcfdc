// The maker's diagnostic sets. DEBUG: a presence word, the diagnostic overlay switch, the command
// register base, and register lists read or written one quadlet at a time (id 3) or as one block
// (id 4). FRAMERATE: the frame intervals a published range offers at a size, packed behind their
// count. Passive level. Register list writes hold RegisterMutex so they never land inside a
// property's read-modify-write; reads take no lock.
#pragma once

#include "driver_src/controls/standard_properties.h"

void GetDebugProperty(PropertyRequest& request);
void SetDebugProperty(PropertyRequest& request);
void GetFrameRateList(PropertyRequest& request);
