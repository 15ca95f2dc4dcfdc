// Opening and closing the capture pin, stopping it, and cancelling its read requests.
#pragma once

#include "driver_src/device/device_extension.h"
#include "driver_src/stream/stream_extension.h"

void OpenStream(PHW_STREAM_REQUEST_BLOCK srb);
// Completes the SRB itself, exactly once.
void CloseStream(PHW_STREAM_REQUEST_BLOCK srb);
// Caller holds DeviceMutex.
void StopStreaming(DeviceExtension* device, StreamExtension* stream);
// The stream class's cancel routine for request blocks.
void CancelReadRequest(PHW_STREAM_REQUEST_BLOCK srb);
