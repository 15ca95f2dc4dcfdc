// The host controller's isochronous side: resources (a channel to listen on, with the lists of
// receive descriptors attached to it), listening on and off, and the cycle clock that pulls each due
// packet from the talking nodes and pours it into the attached descriptors.
//
// Frame lists: a list whose first descriptor synchronises on sy starts filling at a packet with that
// sy value and ends when its last descriptor is full — or, cut short, at the next packet that
// carries the same sy value (the next frame's start), each descriptor then reporting the bytes it
// actually received. A short frame therefore arrives short, and the frame after it is not lost.
//
// The clock is paced (cycle n is due at the clock's start + n x 125 us of virtual time, so it never
// drifts and follows a frozen clock step by step) or unpaced (as fast as the receivers take the
// packets: idle cycles are skipped, a packet waits until every listener has a buffer for it, and a
// talker nobody listens to is left alone until something changes).
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/bus1394/bus_target.h"
#include "platform/bus1394/irb.h"
#include "platform/bus1394/isoch_resource_manager.h"
#include "platform/kernel/clock.h"

namespace bus1394 {

// Host controller facts reported by the host information requests.
struct HostFacts {
    ULONG hostCapabilities = HOST_INFO_SUPPORTS_ISOCH_STRIPPING;
    ULONG maxAsyncReadRequest = 2048;
    ULONG maxAsyncWriteRequest = 2048;
    ULONG hostDmaCapabilities = 0;
    ULONGLONG maxDmaBufferSize = 16 * 1024 * 1024; // the largest descriptor the host can fill
};

enum class Pacing { Paced, Unpaced };

// One cycle is 125 us: 1250 units of 100 ns.
inline constexpr LONGLONG kCycleUnits = 1250;
// Cycles a bus reset silences isochronous traffic for: packets sent meanwhile are lost.
inline constexpr uint64_t kResetGapCycles = 2;

// What the isochronous side did, for tests and measurements.
struct IsochStats {
    uint64_t packetsSent = 0;          // pulled from talkers
    uint64_t packetsReceived = 0;      // poured into a descriptor list (by at least one listener)
    uint64_t packetsLostInReset = 0;   // sent while a bus reset silenced the bus
    uint64_t packetsWithoutBuffer = 0; // a listener had no list to put them in
    uint64_t packetsBeforeSync = 0;    // skipped while a list waited for its sy value
    uint64_t listsCompleted = 0;       // every descriptor filled
    uint64_t listsCutShort = 0;        // ended by the next frame's first packet
};

class HostController {
public:
    explicit HostController(const HostFacts& host);
    ~HostController();
    HostController(const HostController&) = delete;
    HostController& operator=(const HostController&) = delete;

    // Talkers: the nodes the clock pulls packets from. The port stays valid for the controller's
    // life, also after RemoveTalker (a node may still hold it for a moment).
    BusPort& AddTalker(size_t node, BusTarget& target);
    // Stops pulling from the node; returns when no pull of it is in progress.
    void RemoveTalker(size_t node);

    // Carries out an isochronous request (REQUEST_ISOCH_*). Any thread, at or below dispatch level.
    NTSTATUS Execute(IRB& irb);

    // A bus reset: the resource manager takes every channel and all bandwidth back, and the cycles
    // of the reset's gap carry nothing. Resources, lists and listening stay.
    void BusReset();

    void SetPacing(Pacing pacing);
    // Returns when every cycle due at the present virtual time has been processed and its
    // descriptor callbacks have run (paced), or when the clock waits for a talker or a buffer.
    void Settle();
    // Stops the clock's thread; requests still work, but no packet moves any more.
    void Shutdown();

    IsochStats Stats() const;
    size_t ChannelsInUse() const;
    uint32_t BandwidthUnitsAvailable() const;
    size_t ResourceCount() const;
    size_t AttachedListCount() const;

private:
    struct Talker;
    struct AttachedList;
    struct Resource;
    struct PendingCallback {
        PBUS_ISOCH_DESCRIPTOR_ROUTINE routine;
        PVOID context1;
        PVOID context2;
        std::shared_ptr<AttachedList> list;
    };
    using Callbacks = std::vector<PendingCallback>;

    // Requests, with lock_ held.
    NTSTATUS AllocateBandwidth(IRB& irb);
    NTSTATUS AllocateChannel(IRB& irb);
    NTSTATUS AllocateResources(IRB& irb);
    NTSTATUS FreeResources(IRB& irb);
    NTSTATUS Attach(IRB& irb);
    NTSTATUS Detach(IRB& irb, std::unique_lock<std::mutex>& guard);
    NTSTATUS Listen(IRB& irb, bool on);
    Resource* FindResource(HANDLE handle);

    // The cycle clock.
    void ClockThread();
    uint64_t DueCycle() const; // the cycle in progress on the bus now (paced)
    uint64_t EarliestTalkerCycle(uint64_t cycle) const;
    void RunBursts(uint64_t cycle, uint64_t horizon, uint64_t due, std::unique_lock<std::mutex>& guard);
    bool Deliver(uint64_t cycle, const IsochBurst& burst, std::unique_lock<std::mutex>& guard);
    bool Askable(const Talker& talker) const; // may be pulled now
    uint32_t DeliverTo(HANDLE handle, uint64_t cycle, const IsochBurst& burst,
                       std::unique_lock<std::mutex>& guard);
    std::shared_ptr<AttachedList> OpenList(HANDLE handle, std::unique_lock<std::mutex>& guard);
    void Pour(const std::shared_ptr<AttachedList>& list, const uint8_t* data, size_t bytes,
              Callbacks& callbacks);
    void FinishDescriptor(const std::shared_ptr<AttachedList>& list, ULONG index, ULONG bytes,
                          Callbacks& callbacks);
    void CutShort(const std::shared_ptr<AttachedList>& list, Callbacks& callbacks);
    void RunCallbacks(Callbacks& callbacks, std::unique_lock<std::mutex>& guard);

    const HostFacts& host_;
    const LONGLONG start_; // virtual time of cycle 0

    mutable std::mutex lock_;         // guards everything below but the atomics
    std::condition_variable changed_; // talkers, buffers, settled cycles, shutdown
    IsochResourceManager resources_;
    std::map<HANDLE, std::unique_ptr<Resource>> isochResources_; // the handle is the record's address
    std::map<size_t, std::unique_ptr<Talker>> talkers_;          // by node; never erased
    uint64_t settledThrough_ = 0;                                // every cycle below this one is processed
    bool clockWaiting_ = false; // the clock sleeps: no talker due, or (unpaced) no buffer
    uint64_t changes_ = 0;      // changes the clock must look at: requests, talkers, pacing, resets
    uint64_t seenChanges_ = 0;  // the count the clock last looked at
    uint64_t gapStart_ = 0;     // cycles [gapStart_, gapEnd_) are silenced by a reset
    uint64_t gapEnd_ = 0;
    IsochStats stats_;
    bool stopping_ = false;
    // The clock thread's own scratch lists, kept to avoid allocating per cycle.
    std::vector<std::pair<Talker*, uint64_t>> dueTalkers_; // with the cycle each is asked from
    std::vector<HANDLE> listeners_;
    Callbacks callbacks_;

    std::atomic<Pacing> pacing_{Pacing::Paced}; // written under lock_; read lock-free by talkers
    std::atomic<uint64_t> nextCycle_{0}; // the next cycle the clock processes; read lock-free by talkers
    std::atomic<std::thread::id> clockThreadId_{};
    kclock::Subscription clockChanges_;
    std::thread thread_;
};

} // namespace bus1394
