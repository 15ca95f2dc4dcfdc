// Opening and closing the capture pin, stopping it, and its read requests: queuing, cancelling
// and flushing. Passive level; everything here but the flush takes DeviceMutex.
#pragma once

#include "driver_src/device/device_extension.h"
#include "driver_src/stream/stream_extension.h"

// SRB_OPEN_STREAM; the adapter dispatcher completes it.
void OpenStream(PHW_STREAM_REQUEST_BLOCK srb);
// SRB_CLOSE_STREAM. Completes the SRB itself, exactly once.
void CloseStream(PHW_STREAM_REQUEST_BLOCK srb);
// The camera stops sending, reception stops, every queued read request completes unfilled.
// Caller holds DeviceMutex.
void StopStreaming(DeviceExtension* device, StreamExtension* stream);
// The pin's data handler: SRB_READ_DATA is queued (PAUSE, RUN) or refused.
void ReceiveDataPacket(PHW_STREAM_REQUEST_BLOCK srb);
// The stream class's cancel routine for request blocks.
void CancelReadRequest(PHW_STREAM_REQUEST_BLOCK srb);
// Completes every queued read request unfilled: STATUS_CANCELLED, or STATUS_DEVICE_REMOVED after
// surprise removal.
void FlushReadQueue(DeviceExtension* device, StreamExtension* stream);
// Completes every queued read request unfilled with `status`.
void CompleteQueuedReads(StreamExtension* stream, NTSTATUS status);
