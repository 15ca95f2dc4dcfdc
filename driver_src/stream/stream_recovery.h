// Re-establishing the open pin after a bus reset took its channel and bandwidth: the recovery's
// stream part, run from the reset-recovery work item at passive level with DeviceMutex held.
#pragma once

#include "driver_src/device/device_extension.h"
#include "driver_src/stream/stream_extension.h"

// Channel, bandwidth and resource are always allocated again (the resource only when the channel
// changed). Reception is stopped and restarted only for a pin in RUN, which then also points the
// camera at a new channel; in STOP, ACQUIRE or PAUSE the next RUN starts reception as usual. A
// failure leaves the pin open without the missing part, which the next RUN allocates again; a pin
// that was running stops transmission, falls back to PAUSE and completes its reads with the
// failure (and every read sent until the client changes the state).
NTSTATUS ReestablishStream(DeviceExtension* device, StreamExtension* stream);
