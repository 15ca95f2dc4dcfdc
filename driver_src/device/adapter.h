// The driver's entry point and its adapter-level handlers as registered with the stream class.
#pragma once

#include "platform/streamclass/stream_class.h"

// Fills the registration record and registers the adapter. Does nothing else.
extern "C" NTSTATUS DriverEntry(PDRIVER_OBJECT driverObject, PVOID registryPath);

// HwReceivePacket: every adapter request. Completes each synchronously, except SRB_CLOSE_STREAM,
// whose handler completes it. Passive level.
void AdapterReceivePacket(PHW_STREAM_REQUEST_BLOCK srb);

// HwRequestTimeoutHandler: keeps a stream request alive while a pin is open. Takes no lock.
void AdapterTimeoutHandler(PHW_STREAM_REQUEST_BLOCK srb);

// SRB_GET_STREAM_INFO: one stream header and one stream information record.
void GetStreamInfo(PHW_STREAM_REQUEST_BLOCK srb);
