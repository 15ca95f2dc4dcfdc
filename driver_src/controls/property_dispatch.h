// Device property requests: routing of SRB_GET_DEVICE_PROPERTY and SRB_SET_DEVICE_PROPERTY.
#pragma once

#include "platform/streamclass/stream_class.h"

void GetDeviceProperty(PHW_STREAM_REQUEST_BLOCK srb);
void SetDeviceProperty(PHW_STREAM_REQUEST_BLOCK srb);
