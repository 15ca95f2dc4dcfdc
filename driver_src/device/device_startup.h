// Device start-up (SRB_INITIALIZE_DEVICE), shutdown (SRB_UNINITIALIZE_DEVICE) and power changes.
#pragma once

#include "platform/streamclass/stream_class.h"

void InitializeDevice(PHW_STREAM_REQUEST_BLOCK srb);
void UninitializeDevice(PHW_STREAM_REQUEST_BLOCK srb);
void ChangePowerState(PHW_STREAM_REQUEST_BLOCK srb);
