// The bus's isochronous resource manager: the 64 channels and the bandwidth of a cycle, handed out
// until exhausted and taken back by a bus reset, as on a real bus, after which their holders must
// allocate again. Plain data; the host controller guards it with its lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "platform/bus1394/irb.h"

namespace bus1394 {

// Bandwidth units per cycle, as the resource manager counts them: one unit is a quadlet's time at
// S1600; a cycle has 4915 of them for isochronous traffic.
inline constexpr uint32_t kBandwidthUnitsPerCycle = 4915;

// Units a packet of `bytes` takes at `speedFlags` (SPEED_FLAGS_*), header and gap included; 0 for a
// speed the bus does not know.
uint32_t BandwidthUnits(uint32_t bytes, ULONG speedFlags);

class IsochResourceManager {
public:
    // A free channel: the one asked for, or the lowest free one for ISOCH_ANY_CHANNEL. Null when it
    // is taken (or none is free) or the request names no channel of the bus.
    std::optional<uint32_t> AllocateChannel(ULONG requested);
    bool FreeChannel(ULONG channel); // false when not allocated
    // A set bit per free channel, channel 0 in bit 63 (the order the resource manager keeps).
    uint64_t ChannelsAvailable() const;

    // A handle for `units`, or null when the cycle has not that much left.
    HANDLE AllocateBandwidth(uint32_t units);
    bool FreeBandwidth(HANDLE handle); // false for a handle it never gave or already took back
    uint32_t UnitsAvailable() const { return unitsAvailable_; }

    // A bus reset: every channel and all bandwidth return to the pool. Bandwidth handles stay valid
    // to free (their units are not returned twice).
    void Reset();

    size_t ChannelsInUse() const;
    size_t BandwidthHandles() const { return bandwidth_.size(); }

private:
    struct Bandwidth {
        uint32_t units;
        bool returned; // taken back by a reset
    };
    uint64_t channelsInUse_ = 0; // bit c set: channel c allocated
    uint32_t unitsAvailable_ = kBandwidthUnitsPerCycle;
    std::map<HANDLE, std::unique_ptr<Bandwidth>> bandwidth_; // the handle is the record's address
};

} // namespace bus1394
