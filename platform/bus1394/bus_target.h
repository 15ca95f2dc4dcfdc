// What crosses between the bus and a node behind it. The bus asks the node (BusTarget) for its
// address space, its speed and the isochronous packets it sends; the node may ask the bus
// (BusPort) for the cycle clock and tell it that its transmission schedule changed. The simulated
// camera implements BusTarget; nothing else crosses from the bus to a node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "platform/kernel/nt_types.h"

namespace bus1394 {

// A cycle number no schedule reaches: "this node sends nothing until it says otherwise".
inline constexpr uint64_t kNoCycle = std::numeric_limits<uint64_t>::max();

// The isochronous packet header quadlet, as it travels in front of every packet's data.
namespace isoch_header {
inline constexpr uint32_t kTcodeIsochronous = 0xA;
inline constexpr uint32_t Make(uint32_t dataLength, uint32_t tag, uint32_t channel, uint32_t sy) {
    return (dataLength & 0xFFFF) << 16 | (tag & 0x3) << 14 | (channel & 0x3F) << 8 | kTcodeIsochronous << 4 |
           (sy & 0xF);
}
inline constexpr uint32_t DataLength(uint32_t header) {
    return header >> 16;
}
inline constexpr uint32_t Channel(uint32_t header) {
    return (header >> 8) & 0x3F;
}
inline constexpr uint32_t Sy(uint32_t header) {
    return header & 0xF;
}
} // namespace isoch_header

// A run of isochronous packets a node sends in consecutive cycles, one packet per cycle: all of the
// same size on the same channel, only the first possibly with sy set, their data lying end to end
// (packet i's data at payload + i x DataLength(header)). A frame's packets are such a run, so the
// host can move many of them at once.
struct IsochBurst {
    uint32_t header = 0;              // the first packet's header quadlet, host order (isoch_header::Make);
                                      // the others carry the same with sy = 0
    const uint8_t* payload = nullptr; // count x DataLength(header) bytes; valid until the node's next pull
    uint32_t count = 0;               // packets
    ULONG speedFlags = 0;             // SPEED_FLAGS_* the node sends them at
};

// What a node may ask of the bus it is plugged into. Rule: a node calls these without holding any
// lock of its own that its BusTarget functions take, since the bus may be calling into it.
class BusPort {
public:
    virtual ~BusPort() = default;
    // The next bus cycle the host controller will process. Cycles count 125 us from the bus's start
    // when paced, and only as fast as the receivers take packets when unpaced. Lock-free.
    virtual uint64_t CurrentCycle() const = 0;
    // The node's schedule changed (transmission started or stopped, a fault injected): the cycle
    // clock asks it again instead of sleeping until the cycle it named last.
    virtual void TransmissionChanged() = 0;
};

class BusTarget {
public:
    virtual ~BusTarget() = default;

    // Reads `length` bytes at the low 32 bits of a node address, in bus byte order.
    virtual NTSTATUS ReadAsync(uint32_t address, uint8_t* data, size_t length) = 0;
    // Writes `length` bytes given in bus byte order.
    virtual NTSTATUS WriteAsync(uint32_t address, const uint8_t* data, size_t length) = 0;
    // The fastest speed the node talks at, as SPEED_FLAGS_* bits.
    virtual ULONG SpeedFlags() const = 0;

    // The node is plugged into a bus (`port` valid until Disconnect) or taken off it. A node off
    // the bus sends nothing.
    virtual void Connect(BusPort* port) { (void)port; }
    virtual void Disconnect() {}

    // The cycle clock asks for the packets the node sends from `cycle` on (never a cycle before one
    // it was already asked for): at most `maxCount` of them, in cycles cycle, cycle + 1, ... Returns
    // how many it sends (0: nothing in `cycle`) and describes them in `burst`; sets `nextCycle` to
    // the next cycle it may send in after them, or kNoCycle while it does not transmit. Called on the
    // bus's cycle thread only.
    virtual uint32_t PullIsochPackets(uint64_t cycle, uint32_t maxCount, IsochBurst& burst,
                                      uint64_t& nextCycle) {
        (void)cycle;
        (void)maxCount;
        (void)burst;
        nextCycle = kNoCycle;
        return 0;
    }

    // Told after every bus reset, with the new generation. A camera keeps its registers and ISO_EN.
    virtual void BusReset(ULONG generation) { (void)generation; }
};

} // namespace bus1394
