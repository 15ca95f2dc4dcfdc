// One open capture pin. Allocated zero-filled by the stream class at open, freed at close.
#pragma once

#include <atomic>

#include "platform/streamclass/ks_video.h"
#include "platform/streamclass/stream_class.h"

struct IsochReceiver;

// Frame statistics. The frame path (bus completion at dispatch level, or the conversion thread) and
// property requests touch them at the same time, so each is a 64-bit atomic; DropCount only ever
// grows (RaiseDropCount). Reset when the pin enters PAUSE from STOP or ACQUIRE.
struct FrameStatistics {
    std::atomic<ULONGLONG> Delivered;
    std::atomic<ULONGLONG> DropCount;  // frames lost for any reason, or the dropped-frames estimate
    std::atomic<ULONGLONG> SrbDrops;   // no read request was pending
    std::atomic<ULONGLONG> QueueDrops; // no free frame copy (converted streams)
    std::atomic<ULONGLONG> DataDrops;  // fewer bytes arrived than a camera frame needs
    // The rate shown by the overlay, measured over windows of more than 3 s (frame path only).
    std::atomic<ULONGLONG> DeliveredAtWindowStart;
    std::atomic<ULONGLONG> FramesPerSecondX100;
    std::atomic<LONGLONG> WindowStart; // performance counter; 0: no window yet
};

struct StreamExtension {
    // The stream class's object for this pin: its handlers and the header sizes it uses.
    HW_STREAM_OBJECT* StreamObject;

    // Pin state; guarded by DeviceMutex. StreamState is also read by the frame path (atomically).
    KSSTATE StreamState;
    KSSTATE SavedStreamState; // the state to return to after a power-down
    HANDLE MasterClock;       // the client's clock (SRB_INDICATE_MASTER_CLOCK), or null
    // Why the stream stopped on its own (a recovery after a bus reset could not restart it), or
    // STATUS_SUCCESS. Until the client next changes the state, reads complete with it at once.
    NTSTATUS Failure;

    // What every completed frame carries: the frame information template (PictureNumber and
    // DropCount filled per frame), and the stream time the first frame is due at.
    KS_FRAME_INFO FrameInfo;
    LONGLONG TimeBase;
    FrameStatistics Stats;

    // Reception: buffers, read queue, frame copies and the conversion thread. Created at open,
    // destroyed at close.
    IsochReceiver* Receiver;

    // The format the pin was opened with and what it means for the camera and the conversion, set
    // once at open (ComputeStreamParameters) and read-only afterwards.
    alignas(8) KS_DATAFORMAT_VIDEOINFOHEADER StreamFormat; // its 64-bit interval on its natural boundary
    ULONG CameraWidth;                                     // what the camera is programmed to send
    ULONG CameraHeight;
    ULONG OutputWidth; // what the client receives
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

// StreamState is written under DeviceMutex and read by the frame path without it.
inline KSSTATE StreamStateOf(StreamExtension* stream) {
    return std::atomic_ref(stream->StreamState).load(std::memory_order_acquire);
}
inline void SetStreamState(StreamExtension* stream, KSSTATE state) {
    std::atomic_ref(stream->StreamState).store(state, std::memory_order_release);
}
