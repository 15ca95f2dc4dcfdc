#include "platform/bus1394/host_controller.h"

#include <algorithm>
#include <cstring>

#include "platform/common/bus_order.h"
#include "platform/kernel/irql.h"

namespace bus1394 {
namespace {

// What the host keeps in a descriptor's BusReserved slots while it is attached.
constexpr size_t kReservedCapacity = 0; // the ulLength it was attached with
constexpr size_t kReservedAddress = 1;  // the system address of its memory

constexpr ULONG kCyclesPerSecond = 8000;

// The most packets an unpaced clock pulls from a node at once.
constexpr uint32_t kUnpacedBurstLimit = 1 << 16;

CYCLE_TIME CycleTimeOf(uint64_t cycle) {
    CYCLE_TIME time{};
    time.CL_CycleCount = ULONG(cycle % kCyclesPerSecond);
    time.CL_SecondCount = ULONG((cycle / kCyclesPerSecond) % 128);
    return time;
}

uint8_t* DescriptorMemory(const ISOCH_DESCRIPTOR& descriptor) {
    return reinterpret_cast<uint8_t*>(descriptor.BusReserved[kReservedAddress]);
}

ULONG DescriptorCapacity(const ISOCH_DESCRIPTOR& descriptor) {
    return ULONG(descriptor.BusReserved[kReservedCapacity]);
}

} // namespace

// A node the clock pulls packets from, and the port through which it speaks to the clock.
struct HostController::Talker final : BusPort {
    HostController* host = nullptr;
    BusTarget* target = nullptr; // guarded by host->lock_, like the fields below
    bool active = true;          // plugged in
    bool askNow = true;          // its schedule changed: pull it at the next cycle processed
    bool pulling = false;        // the clock is inside the target, or holds its packet
    uint64_t next = kNoCycle;    // the next cycle it said it may send in
    // Unpaced, a burst nobody listened to stops the talker until something changes (a listener,
    // a request): pulling it on would only spin the clock, holding the host's lock.
    uint64_t unheardAt = kNoCycle; // the change count its last burst went unheard at

    uint64_t CurrentCycle() const override {
        uint64_t next = host->nextCycle_.load(std::memory_order_acquire);
        return host->pacing_.load() == Pacing::Paced ? std::max(next, host->DueCycle()) : next;
    }
    void TransmissionChanged() override {
        {
            std::lock_guard guard(host->lock_);
            askNow = true;
            ++host->changes_;
        }
        host->changed_.notify_all();
    }
};

// A list of descriptors attached to a resource, and how far the packets have filled it.
struct HostController::AttachedList {
    ISOCH_DESCRIPTOR* descriptors = nullptr;
    ULONG count = 0;
    ULONG current = 0; // the descriptor being filled
    ULONG filled = 0;  // bytes in it so far
    size_t room = 0;   // bytes the list can still take
    bool started = false;
    bool complete = false;
    int callbacksPending = 0; // collected by the clock and not yet run
};

// A resource: a channel to receive on, and the lists attached to it, in attachment order.
struct HostController::Resource {
    ULONG channel;
    ULONG flags;
    ULONG quadletsToStrip;
    bool listening = false;
    std::deque<std::shared_ptr<AttachedList>> lists;
};

HostController::HostController(const HostFacts& host)
    : host_(host), start_(kclock::Now()), clockChanges_([this] {
          { std::lock_guard guard(lock_); }
          changed_.notify_all();
      }) {
    thread_ = std::thread([this] { ClockThread(); });
}

HostController::~HostController() {
    Shutdown();
}

void HostController::Shutdown() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

BusPort& HostController::AddTalker(size_t node, BusTarget& target) {
    std::lock_guard guard(lock_);
    auto& talker = talkers_[node];
    if (!talker) {
        talker = std::make_unique<Talker>();
        talker->host = this;
    }
    talker->target = &target;
    talker->active = true;
    talker->askNow = true;
    talker->next = kNoCycle;
    ++changes_;
    changed_.notify_all();
    return *talker;
}

void HostController::RemoveTalker(size_t node) {
    std::unique_lock guard(lock_);
    auto found = talkers_.find(node);
    if (found == talkers_.end())
        return;
    Talker& talker = *found->second;
    talker.active = false;
    changed_.wait(guard, [&] { return !talker.pulling; });
}

void HostController::SetPacing(Pacing pacing) {
    {
        std::lock_guard guard(lock_);
        pacing_ = pacing;
        ++changes_;
    }
    changed_.notify_all();
}

uint64_t HostController::DueCycle() const {
    LONGLONG elapsed = kclock::Now() - start_;
    return elapsed > 0 ? uint64_t(elapsed / kCycleUnits) : 0;
}

void HostController::Settle() {
    std::unique_lock guard(lock_);
    if (pacing_ == Pacing::Paced) {
        const uint64_t target = DueCycle() + 1;
        changed_.wait(guard, [&] { return stopping_ || settledThrough_ >= target; });
    } else {
        // The clock must have gone to sleep after seeing every change made so far.
        const uint64_t changes = changes_;
        changed_.wait(guard, [&] { return stopping_ || (clockWaiting_ && seenChanges_ >= changes); });
    }
}

// --- Requests ----------------------------------------------------------------------------------

NTSTATUS HostController::Execute(IRB& irb) {
    std::unique_lock guard(lock_);
    NTSTATUS status;
    switch (irb.FunctionNumber) {
    case REQUEST_ISOCH_ALLOCATE_BANDWIDTH:
        status = AllocateBandwidth(irb);
        break;
    case REQUEST_ISOCH_ALLOCATE_CHANNEL:
        status = AllocateChannel(irb);
        break;
    case REQUEST_ISOCH_ALLOCATE_RESOURCES:
        status = AllocateResources(irb);
        break;
    case REQUEST_ISOCH_FREE_BANDWIDTH:
        status = resources_.FreeBandwidth(irb.u.IsochFreeBandwidth.hBandwidth) ? STATUS_SUCCESS
                                                                               : STATUS_INVALID_PARAMETER;
        break;
    case REQUEST_ISOCH_FREE_CHANNEL:
        status = resources_.FreeChannel(irb.u.IsochFreeChannel.nChannel) ? STATUS_SUCCESS
                                                                         : STATUS_INVALID_PARAMETER;
        break;
    case REQUEST_ISOCH_FREE_RESOURCES:
        status = FreeResources(irb);
        break;
    case REQUEST_ISOCH_ATTACH_BUFFERS:
        status = Attach(irb);
        break;
    case REQUEST_ISOCH_DETACH_BUFFERS:
        status = Detach(irb, guard);
        break;
    case REQUEST_ISOCH_LISTEN:
        status = Listen(irb, true);
        break;
    case REQUEST_ISOCH_STOP:
        status = Listen(irb, false);
        break;
    default:
        status = STATUS_NOT_IMPLEMENTED;
        break;
    }
    ++changes_;
    guard.unlock();
    changed_.notify_all();
    return status;
}

NTSTATUS HostController::AllocateBandwidth(IRB& irb) {
    auto& request = irb.u.IsochAllocateBandwidth;
    const uint32_t units = BandwidthUnits(request.nMaxBytesPerFrameRequested, request.fulSpeed);
    if (units == 0 || request.nMaxBytesPerFrameRequested == 0)
        return STATUS_INVALID_PARAMETER;
    HANDLE handle = resources_.AllocateBandwidth(units);
    if (!handle)
        return STATUS_INSUFFICIENT_RESOURCES;
    request.hBandwidth = handle;
    request.SpeedSelected = request.fulSpeed;
    request.nBandwidthUnitsRequired = units;
    const uint32_t perQuadlet = BandwidthUnits(4, request.fulSpeed) - BandwidthUnits(0, request.fulSpeed);
    const uint32_t quadletsLeft = resources_.UnitsAvailable() / perQuadlet;
    request.BytesPerFrameAvailable = quadletsLeft > 3 ? (quadletsLeft - 3) * 4 : 0;
    return STATUS_SUCCESS;
}

NTSTATUS HostController::AllocateChannel(IRB& irb) {
    auto& request = irb.u.IsochAllocateChannel;
    auto channel = resources_.AllocateChannel(request.nRequestedChannel);
    request.ChannelsAvailable.QuadPart = LONGLONG(resources_.ChannelsAvailable());
    if (!channel)
        return STATUS_INSUFFICIENT_RESOURCES;
    request.Channel = *channel;
    return STATUS_SUCCESS;
}

NTSTATUS HostController::AllocateResources(IRB& irb) {
    auto& request = irb.u.IsochAllocateResources;
    const bool knownSpeed = BandwidthUnits(0, request.fulSpeed) != 0;
    const bool usable = request.fulFlags & (RESOURCE_USED_IN_LISTENING | RESOURCE_USED_IN_TALKING);
    if (!knownSpeed || !usable || request.nChannel >= ISOCH_MAX_CHANNELS || request.nMaxBytesPerFrame == 0 ||
        request.nMaxBufferSize > host_.maxDmaBufferSize || request.nQuadletsToStrip > 1)
        return STATUS_INVALID_PARAMETER;
    auto resource = std::make_unique<Resource>(
        Resource{request.nChannel, request.fulFlags, request.nQuadletsToStrip, false, {}});
    request.hResource = resource.get();
    isochResources_.emplace(request.hResource, std::move(resource));
    return STATUS_SUCCESS;
}

NTSTATUS HostController::FreeResources(IRB& irb) {
    auto found = isochResources_.find(irb.u.IsochFreeResources.hResource);
    if (found == isochResources_.end())
        return STATUS_INVALID_PARAMETER;
    // Buffers still attached belong to their owner: it must detach them before the resource goes.
    if (!found->second->lists.empty())
        return STATUS_INVALID_DEVICE_STATE;
    isochResources_.erase(found);
    return STATUS_SUCCESS;
}

HostController::Resource* HostController::FindResource(HANDLE handle) {
    auto found = isochResources_.find(handle);
    return found == isochResources_.end() ? nullptr : found->second.get();
}

NTSTATUS HostController::Attach(IRB& irb) {
    auto& request = irb.u.IsochAttachBuffers;
    Resource* resource = FindResource(request.hResource);
    if (!resource || request.nNumberOfDescriptors == 0 || !request.pIsochDescriptor)
        return STATUS_INVALID_PARAMETER;
    for (const auto& [handle, other] : isochResources_)
        for (const auto& list : other->lists)
            if (list->descriptors == request.pIsochDescriptor)
                return STATUS_INVALID_PARAMETER; // attached already: the host would fill it twice
    for (ULONG i = 0; i < request.nNumberOfDescriptors; ++i) {
        ISOCH_DESCRIPTOR& descriptor = request.pIsochDescriptor[i];
        if (!descriptor.Mdl || descriptor.ulLength == 0 ||
            descriptor.ulLength > MmGetMdlByteCount(descriptor.Mdl) ||
            descriptor.ulLength > host_.maxDmaBufferSize)
            return STATUS_INVALID_PARAMETER;
        if (!MmGetSystemAddressForMdlSafe(descriptor.Mdl, NormalPagePriority))
            return STATUS_INSUFFICIENT_RESOURCES;
    }
    for (ULONG i = 0; i < request.nNumberOfDescriptors; ++i) {
        ISOCH_DESCRIPTOR& descriptor = request.pIsochDescriptor[i];
        descriptor.BusReserved[kReservedCapacity] = descriptor.ulLength;
        descriptor.BusReserved[kReservedAddress] =
            reinterpret_cast<ULONG_PTR>(MmGetSystemAddressForMdlSafe(descriptor.Mdl, NormalPagePriority));
        descriptor.status = STATUS_PENDING;
        descriptor.CycleTime = {};
    }
    auto list = std::make_shared<AttachedList>();
    list->descriptors = request.pIsochDescriptor;
    list->count = request.nNumberOfDescriptors;
    for (ULONG i = 0; i < list->count; ++i)
        list->room += list->descriptors[i].ulLength;
    resource->lists.push_back(std::move(list));
    return STATUS_SUCCESS;
}

NTSTATUS HostController::Detach(IRB& irb, std::unique_lock<std::mutex>& guard) {
    auto& request = irb.u.IsochDetachBuffers;
    auto findList = [&]() -> std::shared_ptr<AttachedList> {
        Resource* resource = FindResource(request.hResource);
        if (!resource)
            return nullptr;
        for (const auto& list : resource->lists)
            if (list->descriptors == request.pIsochDescriptor)
                return list;
        return nullptr;
    };
    std::shared_ptr<AttachedList> list = findList();
    if (!list)
        return STATUS_INVALID_PARAMETER;
    // The clock may be about to call this list's descriptor routine: its owner may free the memory
    // as soon as the detach completes, so wait — unless the routine itself is detaching.
    if (std::this_thread::get_id() != clockThreadId_.load())
        changed_.wait(guard, [&] { return list->callbacksPending == 0; });
    if (findList() != list)
        return STATUS_INVALID_PARAMETER; // detached meanwhile by someone else
    if (!list->complete) {
        // Each descriptor reports what it actually received; those never reached report nothing.
        for (ULONG i = list->current; i < list->count; ++i) {
            ISOCH_DESCRIPTOR& descriptor = list->descriptors[i];
            descriptor.ulLength = i == list->current && list->started ? list->filled : 0;
            descriptor.status = STATUS_CANCELLED;
        }
    }
    auto& lists = FindResource(request.hResource)->lists;
    lists.erase(std::find(lists.begin(), lists.end(), list));
    return STATUS_SUCCESS;
}

NTSTATUS HostController::Listen(IRB& irb, bool on) {
    Resource* resource = FindResource(on ? irb.u.IsochListen.hResource : irb.u.IsochStop.hResource);
    if (!resource || (on && !(resource->flags & RESOURCE_USED_IN_LISTENING)))
        return STATUS_INVALID_PARAMETER;
    resource->listening = on;
    return STATUS_SUCCESS;
}

void HostController::BusReset() {
    {
        std::lock_guard guard(lock_);
        resources_.Reset();
        ++changes_;
        const uint64_t now =
            pacing_ == Pacing::Paced ? std::max(DueCycle(), nextCycle_.load()) : nextCycle_.load();
        if (now > gapEnd_)
            gapStart_ = now;
        gapEnd_ = now + kResetGapCycles;
    }
    changed_.notify_all();
}

// --- The cycle clock -----------------------------------------------------------------------------

bool HostController::Askable(const Talker& talker) const {
    return talker.active && (pacing_ == Pacing::Paced || talker.unheardAt != changes_);
}

uint64_t HostController::EarliestTalkerCycle(uint64_t cycle) const {
    uint64_t earliest = kNoCycle;
    for (const auto& [node, talker] : talkers_) {
        if (!Askable(*talker))
            continue;
        earliest = std::min(earliest, talker->askNow ? cycle : std::max(talker->next, cycle));
    }
    return earliest;
}

void HostController::ClockThread() {
    clockThreadId_ = std::this_thread::get_id();
    std::unique_lock guard(lock_);
    uint64_t cycle = 0;
    while (!stopping_) {
        seenChanges_ = changes_;
        const bool paced = pacing_ == Pacing::Paced;
        const uint64_t due = paced ? DueCycle() : kNoCycle;
        const uint64_t earliest = EarliestTalkerCycle(cycle);
        if (earliest == kNoCycle || earliest > due) {
            // Nothing to send up to the present cycle: all of it is processed.
            if (paced)
                cycle = std::max(cycle, due + 1);
            nextCycle_ = cycle;
            settledThrough_ = cycle;
            clockWaiting_ = true;
            changed_.notify_all();
            if (earliest == kNoCycle)
                changed_.wait(guard);
            else
                kclock::WaitUntil(changed_, guard, start_ + LONGLONG(earliest) * kCycleUnits);
            clockWaiting_ = false;
            continue;
        }
        cycle = earliest;
        nextCycle_ = cycle;
        // Paced, every talker sends what is due up to the present cycle; unpaced, the earliest ones
        // send as much as they have, as fast as the receivers take it.
        RunBursts(cycle, paced ? due : cycle, due, guard);
        // A clock that runs ahead of what the talkers can send (a fast test clock, a slow build)
        // keeps this loop busy: the callers waiting for the lock (a shutdown, a register write that
        // changes transmission) get their turn between bursts rather than after the catch-up.
        guard.unlock();
        std::this_thread::yield();
        guard.lock();
    }
}

// Pulls from every talker due by `horizon` the packets it sends from its cycle on, up to the
// present cycle `due` (kNoCycle: unpaced), and delivers them. lock_ held on entry and exit; released
// while descriptor routines run and while an unpaced packet waits for a buffer.
void HostController::RunBursts(uint64_t cycle, uint64_t horizon, uint64_t due,
                               std::unique_lock<std::mutex>& guard) {
    dueTalkers_.clear();
    for (auto& [node, talker] : talkers_) {
        if (!Askable(*talker))
            continue;
        const uint64_t at = talker->askNow ? cycle : std::max(talker->next, cycle);
        if (at > horizon)
            continue;
        talker->askNow = false;
        talker->pulling = true;
        dueTalkers_.push_back({talker.get(), at});
    }
    for (auto [talker, at] : dueTalkers_) {
        const uint32_t limit = due == kNoCycle
                                   ? kUnpacedBurstLimit
                                   : uint32_t(std::min<uint64_t>(due - at + 1, kUnpacedBurstLimit));
        IsochBurst burst;
        uint64_t next = kNoCycle;
        // Pulled under the host's lock: a node never calls the bus while inside its pull.
        const uint32_t count = talker->target->PullIsochPackets(at, limit, burst, next);
        // A node must move on; one that names a cycle it has had is asked again after its burst.
        talker->next = std::max<uint64_t>(next, at + std::max<uint32_t>(count, 1));
        if (count > 0) {
            stats_.packetsSent += count;
            burst.count = count;
            if (!Deliver(at, burst, guard) && due == kNoCycle)
                talker->unheardAt = changes_;
        }
        talker->pulling = false;
    }
    changed_.notify_all();
    RunCallbacks(callbacks_, guard);
}

namespace {
// Packets [from, from + count) of a burst, as a burst of their own.
IsochBurst Slice(const IsochBurst& burst, uint32_t from, uint32_t count) {
    IsochBurst slice = burst;
    if (from > 0) {
        slice.header &= ~0xFu; // only the first packet may carry sy
        slice.payload += size_t(from) * isoch_header::DataLength(burst.header);
    }
    slice.count = count;
    return slice;
}
} // namespace

// Delivers a burst sent from `cycle` on to every listener of its channel, but for the packets sent
// in the cycles a bus reset silenced. False when nobody listens on the channel.
bool HostController::Deliver(uint64_t cycle, const IsochBurst& burst, std::unique_lock<std::mutex>& guard) {
    const uint64_t end = cycle + burst.count;
    const uint64_t lostFrom = std::clamp(gapStart_, cycle, end), lostTo = std::clamp(gapEnd_, lostFrom, end);
    stats_.packetsLostInReset += lostTo - lostFrom;
    const uint32_t channel = isoch_header::Channel(burst.header);
    listeners_.clear();
    for (const auto& [handle, resource] : isochResources_)
        if (resource->listening && resource->channel == channel)
            listeners_.push_back(handle);
    for (auto [from, to] : {std::pair{cycle, lostFrom}, std::pair{lostTo, end}}) {
        if (from == to)
            continue;
        const IsochBurst piece = Slice(burst, uint32_t(from - cycle), uint32_t(to - from));
        uint32_t received = 0;
        for (HANDLE listener : listeners_)
            received = std::max(received, DeliverTo(listener, from, piece, guard));
        stats_.packetsReceived += received;
    }
    return !listeners_.empty();
}

// The list a resource fills next. Unpaced, a packet waits for one rather than being lost: the
// descriptor routines still to run may be what gives the receiver its buffer back.
std::shared_ptr<HostController::AttachedList> HostController::OpenList(HANDLE handle,
                                                                       std::unique_lock<std::mutex>& guard) {
    for (;;) {
        Resource* resource = FindResource(handle);
        if (!resource || !resource->listening)
            return nullptr;
        for (const auto& list : resource->lists)
            if (!list->complete)
                return list;
        if (pacing_ != Pacing::Unpaced || stopping_)
            return nullptr;
        if (!callbacks_.empty()) {
            RunCallbacks(callbacks_, guard);
            continue;
        }
        seenChanges_ = changes_;
        clockWaiting_ = true;
        changed_.notify_all();
        changed_.wait(guard);
        clockWaiting_ = false;
    }
}

// Pours a burst into a resource's lists, whole runs of packets with one copy where the header is
// stripped. Returns the packets that reached a list.
uint32_t HostController::DeliverTo(HANDLE handle, uint64_t cycle, const IsochBurst& burst,
                                   std::unique_lock<std::mutex>& guard) {
    const uint32_t size = isoch_header::DataLength(burst.header);
    uint32_t i = 0;
    while (i < burst.count) {
        const std::shared_ptr<AttachedList> list = OpenList(handle, guard);
        if (!list) {
            if (FindResource(handle))
                stats_.packetsWithoutBuffer += burst.count - i;
            break;
        }
        const Resource& resource = *FindResource(handle);
        ISOCH_DESCRIPTOR& first = list->descriptors[0];
        const bool framed = first.fulFlags & DESCRIPTOR_SYNCH_ON_SY;
        const uint32_t sy = i == 0 ? isoch_header::Sy(burst.header) : 0;
        if (!list->started) {
            if (framed && sy != first.ulSynch) {
                stats_.packetsBeforeSync += burst.count - i; // no later packet of a burst carries sy
                break;
            }
            list->started = true;
            first.CycleTime = CycleTimeOf(cycle + i);
        } else if (framed && sy == first.ulSynch) {
            CutShort(list, callbacks_); // the next frame has begun
            continue;
        }
        const bool strip =
            (resource.flags & RESOURCE_STRIP_ADDITIONAL_QUADLETS) && resource.quadletsToStrip > 0;
        if (!strip) {
            // The header quadlet travels in front of each packet's data.
            uint8_t header[4];
            StoreBusQuadlet(header, i == 0 ? burst.header : burst.header & ~0xFu);
            Pour(list, header, sizeof(header), callbacks_);
            Pour(list, burst.payload + size_t(i) * size, size, callbacks_);
            ++i;
            continue;
        }
        // The packets that fit whole go in one copy; one that does not fit fills the list, and the
        // rest of it is lost.
        const uint32_t fit =
            size == 0 ? burst.count - i : uint32_t(std::min<uint64_t>(burst.count - i, list->room / size));
        const uint32_t run = std::max<uint32_t>(fit, 1);
        Pour(list, burst.payload + size_t(i) * size, size_t(run) * size, callbacks_);
        i += run;
    }
    return i;
}

void HostController::Pour(const std::shared_ptr<AttachedList>& list, const uint8_t* data, size_t bytes,
                          Callbacks& callbacks) {
    while (bytes > 0 && list->current < list->count) {
        ISOCH_DESCRIPTOR& descriptor = list->descriptors[list->current];
        const ULONG capacity = DescriptorCapacity(descriptor);
        const size_t chunk = std::min<size_t>(capacity - list->filled, bytes);
        std::memcpy(DescriptorMemory(descriptor) + list->filled, data, chunk);
        list->filled += ULONG(chunk);
        list->room -= chunk;
        data += chunk;
        bytes -= chunk;
        if (list->filled == capacity) {
            FinishDescriptor(list, list->current, capacity, callbacks);
            ++list->current;
            list->filled = 0;
        }
    }
    if (list->current == list->count && !list->complete) {
        list->complete = true;
        ++stats_.listsCompleted;
    }
}

void HostController::FinishDescriptor(const std::shared_ptr<AttachedList>& list, ULONG index, ULONG bytes,
                                      Callbacks& callbacks) {
    ISOCH_DESCRIPTOR& descriptor = list->descriptors[index];
    descriptor.ulLength = bytes;
    descriptor.status = STATUS_SUCCESS;
    if (descriptor.Callback) {
        callbacks.push_back({descriptor.Callback, descriptor.Context1, descriptor.Context2, list});
        ++list->callbacksPending;
    }
}

void HostController::CutShort(const std::shared_ptr<AttachedList>& list, Callbacks& callbacks) {
    for (ULONG i = list->current; i < list->count; ++i)
        FinishDescriptor(list, i, i == list->current ? list->filled : 0, callbacks);
    list->current = list->count;
    list->room = 0;
    list->complete = true;
    ++stats_.listsCutShort;
}

// Descriptor routines run at dispatch level on this thread, without the host's lock, so that they
// may detach and attach lists.
void HostController::RunCallbacks(Callbacks& callbacks, std::unique_lock<std::mutex>& guard) {
    if (callbacks.empty())
        return;
    guard.unlock();
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    for (const PendingCallback& callback : callbacks)
        callback.routine(callback.context1, callback.context2);
    KeLowerIrql(old);
    guard.lock();
    for (const PendingCallback& callback : callbacks)
        --callback.list->callbacksPending;
    callbacks.clear();
    changed_.notify_all();
}

// --- Inspection -------------------------------------------------------------------------------------

IsochStats HostController::Stats() const {
    std::lock_guard guard(lock_);
    return stats_;
}

size_t HostController::ChannelsInUse() const {
    std::lock_guard guard(lock_);
    return resources_.ChannelsInUse();
}

uint32_t HostController::BandwidthUnitsAvailable() const {
    std::lock_guard guard(lock_);
    return resources_.UnitsAvailable();
}

size_t HostController::ResourceCount() const {
    std::lock_guard guard(lock_);
    return isochResources_.size();
}

size_t HostController::AttachedListCount() const {
    std::lock_guard guard(lock_);
    size_t count = 0;
    for (const auto& [handle, resource] : isochResources_)
        count += resource->lists.size();
    return count;
}

} // namespace bus1394
