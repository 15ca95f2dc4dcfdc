// The camera's isochronous transmitter: with ISO_EN set it sends every frame as packets of the
// programmed size on the programmed channel, one packet per bus cycle, the first packet of a frame
// with sy = 1, frames at the programmed interval counted from the start cycle so that they never
// drift. Not thread-safe: the camera calls it under its own lock.
//
// Frame k (counted from Start) is due at start + floor(k x frameInterval / 1250) cycles and goes out
// at the first cycle it is pulled at or after that, as ceil(frameBytes / packetBytes) packets on
// consecutive pulls, the last padded with zeros. A frame due while the previous one is still being
// sent, or during a stall, is skipped: it is counted and its number is used up. A frame interval of
// 0 or less sends frames back to back. A frame whose settings cannot be sent (no coding, a packet
// size of 0 or above 65535 bytes, no frame bytes, or a frame beyond kMaxFrameBytes) is skipped too.
//
// Trigger mode (waitForTrigger): frames no longer follow the interval; each Trigger() starts one
// frame, at the first cycle the transmitter is pulled after it (a trigger that comes while a frame
// is being sent waits for its end). A trigger given while free-running is dropped at the next frame
// start. While waiting for a trigger the transmitter names no next cycle, and reads the settings
// whenever it is pulled, so that leaving trigger mode is seen; the camera tells the bus
// (BusPort::TransmissionChanged) after a trigger or a change of mode.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/bus1394/bus_target.h"
#include "platform/kernel/nt_types.h"
#include "sim/scene.h"

namespace sim {

// What the camera is set to send, as the transmitter takes it at the start of every frame.
struct TransmitSettings {
    bool enabled = false;        // ISO_EN set and the camera powered; false stops at the frame's start
    uint32_t channel = 0;        // isochronous channel 0..63
    ULONG speedFlags = 0x04;     // SPEED_FLAGS_* it sends at
    uint32_t packetBytes = 0;    // payload bytes of every packet; the last packet of a frame is padded
    uint64_t frameBytes = 0;     // image bytes (TOTAL_BYTES for Format_7)
    LONGLONG frameInterval = 0;  // 100 ns units between frame starts; a frame whose packets take
                                 // longer than that delays the next start (one cycle is 1250 units)
    FrameSettings frame;         // the image: window, coding, light
    bool waitForTrigger = false; // trigger mode: a frame starts only on a pending trigger
};

// Frames larger than this are refused rather than allocated.
inline constexpr uint64_t kMaxFrameBytes = 256ull << 20;

// Misbehaviours on demand, each applied once to the next frame that starts after it is injected
// (Stall: to the stretch of time that begins where that frame would have started; the frame is
// skipped, and so is every frame due before the stall ends).
struct TransmitFault {
    enum Kind {
        DropPacket,   // packet `index` of the frame never reaches the bus
        ShortFrame,   // the frame ends after `count` packets
        Stall,        // nothing is sent for `duration` (100 ns units); frames due meanwhile are skipped
        ExtraPackets, // `count` packets of zeros (sy = 0) follow the frame's last packet
    } kind;
    uint32_t index = 0;
    uint32_t count = 0;
    LONGLONG duration = 0;
};

// What the transmitter did, for tests.
struct TransmitStats {
    uint64_t framesSent = 0;    // frames started: content fixed, packets on their way
    uint64_t framesSkipped = 0; // frames due while the previous one was still being sent, or stalled
    uint64_t packetsSent = 0;
    uint64_t packetsDropped = 0; // by DropPacket and ShortFrame
};

class Transmitter {
public:
    explicit Transmitter(SceneLayout layout);

    // Starts sending: the first frame (number 0) is due at `cycle`. Restarting resets the numbers.
    void Start(uint64_t cycle);
    // Stops at once; a frame in flight is cut short.
    void Stop();
    bool Running() const { return running_; }

    void InjectFault(const TransmitFault& fault);
    // In trigger mode, starts one frame at the next cycle the transmitter is pulled at.
    void Trigger();

    // The packets from `cycle` on, as BusTarget::PullIsochPackets (a burst never spans two frames):
    // `settings` is asked for the camera's settings at the start of each frame (under the camera's
    // lock, which its caller holds).
    uint32_t Pull(uint64_t cycle, uint32_t maxCount, const std::function<TransmitSettings()>& settings,
                  bus1394::IsochBurst& burst, uint64_t& nextCycle);

    const TransmitStats& Stats() const { return stats_; }
    // The number the next frame will carry.
    uint32_t NextFrameNumber() const { return nextFrame_; }

private:
    SceneLayout layout_;
    bool running_ = false;
    uint32_t nextFrame_ = 0;
    TransmitStats stats_;
    std::deque<TransmitFault> faults_;
    // The frame being sent, its schedule and what makes a frame with unchanged settings cheap to
    // produce live in the implementation.
    struct State;
    std::unique_ptr<State> state_;

    void SkipFrames(uint64_t count);
    void SkipOverdue(uint64_t cycle);
    void ScheduleFrom(uint64_t freeCycle);
    bool TakeStall(uint64_t cycle);
    void ApplyFaults();
    void PrepareContent(const TransmitSettings& settings, uint32_t number);
    void StartFrame(const TransmitSettings& settings);
    void TryStartFrame(uint64_t cycle, const std::function<TransmitSettings()>& settingsOf);
    uint32_t EmitBurst(uint64_t cycle, uint32_t maxCount, bus1394::IsochBurst& burst);
    uint64_t IdleWakeCycle(uint64_t from) const;

public:
    ~Transmitter();
    Transmitter(Transmitter&&) noexcept;
    Transmitter& operator=(Transmitter&&) noexcept;
};

} // namespace sim
