/*
 * Tracks isochronous resources as a 64-bit mask of allocated channels, a count of units left in
 * the cycle, and heap records for bandwidth grants keyed by their own address. BandwidthUnits
 * converts a packet size and speed into the units a caller passes to AllocateBandwidth. Reset
 * clears the mask and refills the cycle but keeps every record marked returned, so freeing an old
 * handle afterwards erases it without adding its units twice.
 */
#include "platform/bus1394/isoch_resource_manager.h"

#include <bit>

namespace bus1394 {
namespace {

// Bus cycles of one quadlet relative to S1600, by speed.
std::optional<uint32_t> QuadletTime(ULONG speedFlags) {
    switch (speedFlags) {
    case SPEED_FLAGS_100:
        return 16;
    case SPEED_FLAGS_200:
        return 8;
    case SPEED_FLAGS_400:
        return 4;
    case SPEED_FLAGS_800:
        return 2;
    default:
        return std::nullopt;
    }
}

constexpr uint32_t kPacketOverheadQuadlets = 3; // header, header CRC, data CRC

} // namespace

uint32_t BandwidthUnits(uint32_t bytes, ULONG speedFlags) {
    auto perQuadlet = QuadletTime(speedFlags);
    if (!perQuadlet)
        return 0;
    // Bytes round up to whole quadlets before the overhead is added: 100 bytes at SPEED_FLAGS_400
    // gives 103/4 = 25, plus 3 is 28 quadlets, times 4 is 112 units.
    uint64_t quadlets = (uint64_t(bytes) + 3) / 4 + kPacketOverheadQuadlets;
    uint64_t units = quadlets * *perQuadlet;
    return units > UINT32_MAX ? UINT32_MAX : uint32_t(units);
}

std::optional<uint32_t> IsochResourceManager::AllocateChannel(ULONG requested) {
    if (requested == ISOCH_ANY_CHANNEL) {
        if (channelsInUse_ == ~uint64_t(0))
            return std::nullopt;
        // countr_one counts the trailing set bits, which is the index of the lowest clear bit: a
        // mask ending in 0111 yields channel 3.
        requested = ULONG(std::countr_one(channelsInUse_));
    }
    // The bound test comes first, so the shift only runs for a channel number the bus has.
    if (requested >= ISOCH_MAX_CHANNELS || (channelsInUse_ >> requested) & 1)
        return std::nullopt;
    channelsInUse_ |= uint64_t(1) << requested;
    return requested;
}

bool IsochResourceManager::FreeChannel(ULONG channel) {
    if (channel >= ISOCH_MAX_CHANNELS || !((channelsInUse_ >> channel) & 1))
        return false;
    channelsInUse_ &= ~(uint64_t(1) << channel);
    return true;
}

uint64_t IsochResourceManager::ChannelsAvailable() const {
    uint64_t available = 0;
    for (uint32_t channel = 0; channel < ISOCH_MAX_CHANNELS; ++channel)
        if (!((channelsInUse_ >> channel) & 1))
            available |= uint64_t(1) << (63 - channel);
    return available;
}

HANDLE IsochResourceManager::AllocateBandwidth(uint32_t units) {
    if (units == 0 || units > unitsAvailable_)
        return nullptr;
    unitsAvailable_ -= units;
    auto record = std::make_unique<Bandwidth>(Bandwidth{units, false});
    // The record sits on the heap behind a unique_ptr, so its address stays fixed while the map
    // changes, and that address serves as the handle.
    HANDLE handle = record.get();
    bandwidth_.emplace(handle, std::move(record));
    return handle;
}

bool IsochResourceManager::FreeBandwidth(HANDLE handle) {
    auto found = bandwidth_.find(handle);
    if (found == bandwidth_.end())
        return false;
    if (!found->second->returned)
        unitsAvailable_ += found->second->units;
    bandwidth_.erase(found);
    return true;
}

void IsochResourceManager::Reset() {
    channelsInUse_ = 0;
    unitsAvailable_ = kBandwidthUnitsPerCycle;
    for (auto& [handle, record] : bandwidth_)
        record->returned = true;
}

size_t IsochResourceManager::ChannelsInUse() const {
    return size_t(std::popcount(channelsInUse_));
}

} // namespace bus1394
