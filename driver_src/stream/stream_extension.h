// One open capture pin. Allocated zero-filled by the stream class at open, freed at close.
#pragma once

#include "platform/streamclass/ks_video.h"

struct StreamExtension {
    // Pin state; guarded by DeviceMutex.
    KSSTATE StreamState;
    KSSTATE SavedStreamState; // the state to return to after a power-down

    // The format the pin was opened with and what it means for the camera and the conversion, set
    // once at open (ComputeStreamParameters) and read-only afterwards.
    alignas(8) KS_DATAFORMAT_VIDEOINFOHEADER StreamFormat; // its 64-bit interval on its natural boundary
    ULONG CameraWidth;  // what the camera is programmed to send
    ULONG CameraHeight;
    ULONG OutputWidth;  // what the client receives
    ULONG OutputHeight;
    ULONG OutputFourcc;
    LONG OutputLineBytes;
    ULONG RangeIndex; // the catalogue entry the format matched
    ULONG ModeIndex;  // the camera mode delivering it
    ULONG RateCode;   // Formats 0 to 2: the IIDC frame-rate code; Format_7: 0
    ULONG PacketBytes;
    ULONG CameraFourcc;
    ULONG CameraLineBytes;
    ULONG CameraFrameBytes;
    BOOLEAN NeedsConversion; // the camera sends another format than the client receives
};
