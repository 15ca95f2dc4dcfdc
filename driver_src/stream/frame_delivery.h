// Frame delivery: taking the oldest pending read request for a frame, filling it (directly, or by
// the conversion thread), stamping its header and frame information, and completing it; the
// stream's frame statistics and the dropped-frames answers.
//
// The frame path runs either at dispatch level inside a receive buffer's completion (direct) or on
// the conversion thread at passive level; only one of the two is active for a stream.
#pragma once

#include "driver_src/device/device_extension.h"
#include "driver_src/imaging/image_descriptor.h"
#include "driver_src/stream/stream_extension.h"

// The driver's version as the overlay shows it.
inline constexpr char kDriverVersionText[] = "5.0.13.327";

// A read request taken for a frame and the system address of its buffer.
struct AcquiredRequest {
    PHW_STREAM_REQUEST_BLOCK Srb;
    KSSTREAM_HEADER* Header;
    UCHAR* Buffer;
};

// Takes the oldest pending read request for a frame of `receivedBytes`. On failure any request
// taken is completed as cancelled, and `counted` says whether the loss was counted here (no
// request pending: SrbDrops; a short frame: DataDrops) or is left to the caller.
NTSTATUS AcquireReadRequest(DeviceExtension* device, ULONG receivedBytes, AcquiredRequest* request, bool* counted);

// The direct path: copies the frame into the next request and completes it.
void DeliverDirect(DeviceExtension* device, UCHAR* data, ULONG receivedBytes);

// Completes a read request with `status` and nothing in its buffer (DataUsed 0).
void CompleteReadUnfilled(PHW_STREAM_REQUEST_BLOCK srb, NTSTATUS status);

// Stamps the request (times, frame information, statistics), draws the overlay when it is on, and
// completes it. DataUsed must already be set.
void CompleteFrame(DeviceExtension* device, const AcquiredRequest& request, const zeldcam::ImageDescriptor& destination);

// The destination image of a request's buffer, as the stream's output format lays it out.
zeldcam::ImageDescriptor OutputImage(const StreamExtension* stream, UCHAR* buffer);

// A lost frame, counted in DropCount alone (the caller knows no other reason applies).
void CountLostFrame(StreamExtension* stream);

// Zeroes the statistics and sets the time base (entering PAUSE from STOP or ACQUIRE).
void ResetFrameStatistics(StreamExtension* stream);

// KSPROPERTY_DROPPEDFRAMES_CURRENT on the pin (SRB_GET_STREAM_PROPERTY).
void GetDroppedFrames(StreamExtension* stream, PHW_STREAM_REQUEST_BLOCK srb);
// The same record at device level: the open stream's counters, or zeros. Caller holds DeviceMutex.
void FillDeviceDroppedFrames(DeviceExtension* device, KSPROPERTY_DROPPEDFRAMES_CURRENT_S* record);

// The frames due by stream time `now` at one per `interval` from `timeBase`, less those delivered:
// what the client should have had and did not. 0 when nothing can be due.
ULONGLONG EstimateDroppedFrames(LONGLONG now, LONGLONG timeBase, LONGLONG interval, ULONGLONG delivered);
