/*
 * Simulates a 1394 bus: each node added through AddNode or Plug gets a device object whose
 * internal device control requests reach Submit through Dispatch. Submit logs each request, lets
 * the policy inject a status and pick a completion mode, then either answers on the caller's
 * thread or queues the request for BusThread, which completes due requests at dispatch level.
 * Answer and Execute carry a request out against the node's target or the isochronous part. Reset
 * raises the generation, tells the targets, then calls registered reset routines outside the lock,
 * counting calls in flight so that Deregister can wait for them. One mutex, lock_, guards nodes,
 * pending requests, log and policy, and wake_ wakes both the bus thread and waiting
 * deregistrations.
 */
#include "platform/bus1394/bus.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/bus1394/config_rom_reader.h"
#include "platform/common/bus_order.h"

namespace bus1394 {

// One node on the bus. Its device object's extension points back here.
struct Bus::Node {
    Bus* bus;
    // Position in nodes_, used as the talker index, in policy lookups and in request records.
    size_t index;
    BusTarget* target;
    DEVICE_OBJECT device;
    bool plugged = true;                   // guarded by Bus::lock_
    std::list<Registration> resetRoutines; // guarded by Bus::lock_; stable addresses
};

namespace {
// Due time of requests that no timer completes; WaitForWork waits without a timeout when every
// pending request has it.
constexpr LONGLONG kNever = std::numeric_limits<LONGLONG>::max();

// Copies at most `size` bytes, then sets `size` to the whole block's size so a caller learns what
// it needs: a 20-byte block with size 8 copies 8 bytes and reports 20. The location gets high
// offset 0xFFFF and the block's address.
void CopyBlock(const RomBlock& block, ULONG& size, PVOID buffer, IO_ADDRESS& location) {
    if (buffer && size)
        std::memcpy(buffer, block.bytes.data(), std::min<size_t>(size, block.bytes.size()));
    size = ULONG(block.bytes.size());
    location = {};
    location.IA_Destination_Offset = {0xFFFF, block.address};
}

// Relies on the isochronous function numbers forming one contiguous range from bandwidth
// allocation to stop.
bool IsIsochronous(ULONG function) {
    return function >= REQUEST_ISOCH_ALLOCATE_BANDWIDTH && function <= REQUEST_ISOCH_STOP;
}

// Requests that travel to the node itself, rather than to the host controller.
bool NeedsTheNode(ULONG function) {
    // Only these fail with STATUS_NODE_GONE on an unplugged node; the others are still answered.
    return function == REQUEST_ASYNC_READ || function == REQUEST_ASYNC_WRITE ||
           function == REQUEST_GET_CONFIGURATION_INFO || function == REQUEST_GET_SPEED_BETWEEN_DEVICES;
}
} // namespace

// Taking and dropping the lock before notifying means a waiter that checked the clock under the
// lock is already waiting and cannot miss the change.
Bus::Bus()
    : clockChanges_([this] {
          { std::lock_guard guard(lock_); }
          wake_.notify_all();
      }) {
    // Every node's device shares this driver object; Dispatch tells the nodes apart by the device
    // extension.
    driver_.MajorFunction[IRP_MJ_INTERNAL_DEVICE_CONTROL] = &Bus::Dispatch;
    thread_ = std::thread([this] { BusThread(); });
}

Bus::~Bus() {
    Shutdown();
}

// The stopping_ check makes repeated calls return early. Joining waits for BusThread, which keeps
// running until every pending request has been completed or cancelled.
void Bus::Shutdown() {
    isoch_.Shutdown();
    {
        std::lock_guard guard(lock_);
        if (stopping_)
            return;
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    std::lock_guard guard(lock_);
    for (auto& node : nodes_)
        if (node->plugged)
            node->target->Disconnect();
}

// --- Nodes ---------------------------------------------------------------------------------------

PDEVICE_OBJECT Bus::AddNode(BusTarget& target) {
    // Nodes are owned through unique_ptr, so the Node and its device object keep their addresses
    // as nodes_ grows. Connect runs outside the lock; no bus reset happens here, Plug adds one.
    Node* node;
    {
        std::lock_guard guard(lock_);
        auto added = std::make_unique<Node>();
        added->bus = this;
        added->index = nodes_.size();
        added->target = &target;
        added->device = DEVICE_OBJECT{&driver_, added.get(), 1, 0};
        node = added.get();
        nodes_.push_back(std::move(added));
    }
    target.Connect(&isoch_.AddTalker(node->index, target));
    return &node->device;
}

PDEVICE_OBJECT Bus::Plug(BusTarget& target) {
    PDEVICE_OBJECT device = AddNode(target);
    Reset();
    return device;
}

// A call that does not change the state returns without a reset. Plugging back in makes a fresh
// talker; unplugging removes the talker before disconnecting the target.
void Bus::SetPlugged(size_t index, bool plugged) {
    BusTarget* target;
    {
        std::lock_guard guard(lock_);
        Node& node = *nodes_.at(index);
        if (node.plugged == plugged)
            return;
        node.plugged = plugged;
        target = node.target;
    }
    if (plugged) {
        target->Connect(&isoch_.AddTalker(index, *target));
    } else {
        isoch_.RemoveTalker(index);
        target->Disconnect();
    }
    Reset();
}

void Bus::Unplug(size_t node) {
    SetPlugged(node, false);
}

void Bus::Replug(size_t node) {
    SetPlugged(node, true);
}

size_t Bus::NodeCount() const {
    std::lock_guard guard(lock_);
    return nodes_.size();
}

PDEVICE_OBJECT Bus::NodeDevice(size_t node) const {
    std::lock_guard guard(lock_);
    return &nodes_.at(node)->device;
}

bool Bus::IsPlugged(size_t node) const {
    std::lock_guard guard(lock_);
    return nodes_.at(node)->plugged;
}

ULONG Bus::Generation() const {
    std::lock_guard guard(lock_);
    return generation_;
}

// Under the lock the plugged targets and live routines are gathered and each routine's
// callsInFlight raised, so Deregister waits for these calls. The thread is recorded in
// resetCallers_ so a routine deregistering itself does not wait on its own call. All calls then
// run without the lock, isochronous part first, then targets, then routines.
void Bus::Reset() {
    std::vector<Registration*> calls;
    std::vector<BusTarget*> targets;
    ULONG generation;
    {
        std::lock_guard guard(lock_);
        generation = ++generation_;
        for (auto& node : nodes_) {
            if (!node->plugged)
                continue;
            targets.push_back(node->target);
            for (Registration& registration : node->resetRoutines) {
                if (registration.withdrawn)
                    continue;
                ++registration.callsInFlight;
                calls.push_back(&registration);
            }
        }
        resetCallers_.insert(std::this_thread::get_id());
    }
    isoch_.BusReset();
    for (BusTarget* target : targets)
        target->BusReset(generation);

    // Reset routines run at DISPATCH_LEVEL, as from the bus driver.
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    for (Registration* registration : calls)
        registration->routine(registration->context);
    KeLowerIrql(old);

    {
        std::lock_guard guard(lock_);
        // Erasing one found entry rather than the key keeps the entries of resets nested on this
        // thread.
        resetCallers_.erase(resetCallers_.find(std::this_thread::get_id()));
        for (Registration* registration : calls)
            --registration->callsInFlight;
        // A routine withdrawn by its own call could not be removed then; it is now.
        for (auto& node : nodes_)
            node->resetRoutines.remove_if(
                [](const Registration& r) { return r.withdrawn && r.callsInFlight == 0; });
    }
    // Wakes deregistrations waiting for these calls to finish.
    wake_.notify_all();
}

// --- Switches and inspection ------------------------------------------------------------------

void Bus::SetCompletionMode(CompletionMode mode, std::chrono::milliseconds delay, RequestFilter filter) {
    std::lock_guard guard(lock_);
    policy_.SetMode(mode, delay, filter);
}

void Bus::InjectStatus(NTSTATUS status, int count, RequestFilter filter) {
    std::lock_guard guard(lock_);
    policy_.Inject(status, count, filter);
}

void Bus::OnRequest(std::function<void(const RequestRecord&)> observer) {
    std::lock_guard guard(lock_);
    observer_ = std::move(observer);
}

std::vector<RequestRecord> Bus::Log() const {
    std::lock_guard guard(lock_);
    return log_.Records();
}

uint64_t Bus::RequestCount(ULONG function) const {
    std::lock_guard guard(lock_);
    return log_.Count(function);
}

void Bus::ClearLog() {
    std::lock_guard guard(lock_);
    log_.Clear();
}

size_t Bus::PendingCount() const {
    std::lock_guard guard(lock_);
    return pending_.size();
}

size_t Bus::HeldCount() const {
    std::lock_guard guard(lock_);
    return size_t(std::count_if(pending_.begin(), pending_.end(), [](const Pending& p) { return p.held; }));
}

size_t Bus::CancelCount() const {
    std::lock_guard guard(lock_);
    return cancels_;
}

size_t Bus::ResetRegistrations(size_t node) const {
    std::lock_guard guard(lock_);
    const auto& routines = nodes_.at(node)->resetRoutines;
    return size_t(
        std::count_if(routines.begin(), routines.end(), [](const Registration& r) { return !r.withdrawn; }));
}

// --- Requests ----------------------------------------------------------------------------------------

NTSTATUS Bus::Dispatch(PDEVICE_OBJECT device, PIRP irp) {
    // The device extension is the Node, which leads back to its Bus.
    auto* node = static_cast<Node*>(device->DeviceExtension);
    return node->bus->Submit(*node, irp);
}

// Writes record their first quadlets, at most kRecordedQuadlets, from the mapped address or else
// StartVa; the count is the smaller of request and buffer length divided by four, so 10 bytes give
// 2 quadlets.
RequestRecord Bus::RecordOf(const Node& node, const IRB& irb) const {
    RequestRecord record{node.index, irb.FunctionNumber, 0, 0, 0, 0, {}};
    if (irb.FunctionNumber == REQUEST_ASYNC_READ || irb.FunctionNumber == REQUEST_ASYNC_WRITE) {
        const auto& transfer = irb.u.AsyncRead; // reads and writes share their layout
        record.offsetHigh = transfer.DestinationAddress.IA_Destination_Offset.Off_High;
        record.offsetLow = transfer.DestinationAddress.IA_Destination_Offset.Off_Low;
        record.bytes = transfer.nNumberOfBytesToRead;
        record.generation = transfer.ulGeneration;
    }
    if (irb.FunctionNumber == REQUEST_ASYNC_WRITE && irb.u.AsyncWrite.Mdl) {
        const PMDL mdl = irb.u.AsyncWrite.Mdl;
        const auto* bytes = static_cast<const uint8_t*>(mdl->MappedSystemVa ? mdl->MappedSystemVa : mdl->StartVa);
        const size_t quadlets = std::min<size_t>(std::min(record.bytes, mdl->ByteCount) / 4, kRecordedQuadlets);
        for (size_t i = 0; bytes && i < quadlets; ++i)
            record.written.push_back(LoadBusQuadlet(bytes + 4 * i));
    }
    return record;
}

// Malformed requests are completed at once and never logged. An injected status is consumed now,
// even when the request completes later.
NTSTATUS Bus::Submit(Node& node, PIRP irp) {
    IO_STACK_LOCATION* location = IoGetCurrentIrpStackLocation(irp);
    auto* irb = static_cast<IRB*>(location->Parameters.Others.Argument1);
    if (location->Parameters.DeviceIoControl.IoControlCode != IOCTL_1394_CLASS || !irb) {
        irp->IoStatus.Status = STATUS_INVALID_PARAMETER;
        IofCompleteRequest(irp, IO_NO_INCREMENT);
        return STATUS_INVALID_PARAMETER;
    }

    std::unique_lock guard(lock_);
    const RequestRecord record = RecordOf(node, *irb);
    log_.Add(record);
    // The observer is copied and called without the lock, so it may call back into the bus.
    if (auto observer = observer_) {
        guard.unlock();
        observer(record);
        guard.lock();
    }
    const std::optional<NTSTATUS> injected = policy_.TakeInjection(node.index, irb->FunctionNumber);
    const CompletionRule rule = policy_.ModeFor(node.index, irb->FunctionNumber);

    if (rule.mode == CompletionMode::Synchronous) {
        guard.unlock();
        NTSTATUS status = Answer(node, irp, injected);
        irp->IoStatus.Status = status;
        IofCompleteRequest(irp, IO_NO_INCREMENT);
        return status;
    }

    const LONGLONG now = kclock::Now();
    // Any mode not listed below keeps due = now, so the bus thread completes the request on its
    // next pass.
    Pending pending{irp, &node, now, injected, false, false};
    switch (rule.mode) {
    case CompletionMode::Delayed:
        pending.due = now + rule.delay;
        break;
    case CompletionMode::Never:
        pending.due = kNever;
        break;
    case CompletionMode::Held:
        pending.due = kNever;
        pending.held = true;
        break;
    case CompletionMode::IgnoresCancel:
        pending.due = now + rule.delay;
        pending.ignoresCancel = true;
        break;
    default:
        break;
    }
    // Pending mark and cancel routine are set before the request is listed, all under the lock, so
    // a cancel always finds it listed or already gone.
    IoMarkIrpPending(irp);
    IoSetCancelRoutine(irp, &Bus::CancelPending);
    pending_.push_back(pending);
    guard.unlock();
    wake_.notify_all();
    return STATUS_PENDING;
}

// Runs with the cancel spin lock held, which it releases first.
void Bus::CancelPending(PDEVICE_OBJECT device, PIRP irp) {
    // Every call counts as a cancel, even one that finds the request already completed. A request
    // that ignores cancellation stays listed and completes when due.
    IoReleaseCancelSpinLock(irp->CancelIrql);
    auto* node = static_cast<Node*>(device->DeviceExtension);
    Bus& bus = *node->bus;
    {
        std::lock_guard guard(bus.lock_);
        ++bus.cancels_;
        auto found = std::find_if(bus.pending_.begin(), bus.pending_.end(),
                                  [irp](const Pending& p) { return p.irp == irp; });
        if (found == bus.pending_.end() || found->ignoresCancel)
            return; // completed meanwhile, or a request that completes in its own time
        bus.pending_.erase(found);
    }
    irp->IoStatus.Status = STATUS_CANCELLED;
    IofCompleteRequest(irp, IO_NO_INCREMENT);
}

// Takes a pending request from its cancel routine. Under the cancel spin lock, so that a cancel
// routine that is already running has let go of the request before the bus completes it. False when
// a cancel routine has it (unless the request ignores cancellation, whose routine leaves it alone).
bool Bus::Claim(PIRP irp) {
    // Clearing the cancel routine returns the old one; a null means a cancel routine has taken the
    // request.
    KIRQL irql;
    IoAcquireCancelSpinLock(&irql);
    const bool mine = IoSetCancelRoutine(irp, nullptr) != nullptr;
    IoReleaseCancelSpinLock(irql);
    return mine;
}

// Completion is raised to DISPATCH_LEVEL, as a real bus completes from its DPC.
void Bus::CompleteAtDispatchLevel(PIRP irp, NTSTATUS status) {
    irp->IoStatus.Status = status;
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    IofCompleteRequest(irp, IO_NO_INCREMENT);
    KeLowerIrql(old);
}

// Completes at most one held request per call, the first it can claim; false when none. Held
// requests are never due, so only this or shutdown ends them.
bool Bus::ReleaseHeld() {
    std::unique_lock guard(lock_);
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        if (!it->held || !Claim(it->irp))
            continue;
        Pending item = *it;
        pending_.erase(it);
        guard.unlock();
        CompleteAtDispatchLevel(item.irp, Answer(*item.node, item.irp, item.injected));
        return true;
    }
    return false;
}

// Sleeps until the earliest due request, a new request, or a change of the clock.
void Bus::WaitForWork(std::unique_lock<std::mutex>& guard) {
    // The earliest due time of all pending requests sets the timeout.
    LONGLONG next = kNever;
    for (const Pending& p : pending_)
        next = std::min(next, p.due);
    if (next == kNever)
        wake_.wait(guard);
    else
        kclock::WaitUntil(wake_, guard, next);
}

// While stopping every request counts as due. Claim runs inside the search, so the request chosen
// has already lost its cancel routine.
void Bus::BusThread() {
    std::unique_lock guard(lock_);
    while (!stopping_ || !pending_.empty()) {
        const LONGLONG now = kclock::Now();
        auto due = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) {
            if (p.due > now && !stopping_)
                return false;
            // A request whose cancel routine has it belongs to that routine; one that ignores
            // cancellation is completed in its own time either way.
            return Claim(p.irp) || p.ignoresCancel;
        });
        if (due == pending_.end()) {
            if (stopping_) {
                // Only requests that their cancel routines are about to complete are left.
                guard.unlock();
                // Lets the running cancel routines take the lock and remove their requests.
                std::this_thread::yield();
                guard.lock();
            } else {
                WaitForWork(guard);
            }
            continue;
        }
        Pending item = *due;
        // Requests not yet due when stopping complete with STATUS_CANCELLED instead of being
        // executed; held and never-completing ones end this way.
        const bool abandoned = stopping_ && item.due > now; // the bus goes away before it was due
        pending_.erase(due);
        guard.unlock();
        CompleteAtDispatchLevel(item.irp,
                                abandoned ? STATUS_CANCELLED : Answer(*item.node, item.irp, item.injected));
        guard.lock();
    }
}

// The status a request completes with: the injected one, or what the bus made of it.
NTSTATUS Bus::Answer(Node& node, PIRP irp, std::optional<NTSTATUS> injected) {
    // An injected status replaces execution entirely; the target never sees the request.
    if (injected)
        return *injected;
    return Execute(node, *static_cast<IRB*>(IoGetCurrentIrpStackLocation(irp)->Parameters.Others.Argument1));
}

NTSTATUS Bus::Execute(Node& node, IRB& irb) {
    if (NeedsTheNode(irb.FunctionNumber)) {
        std::lock_guard guard(lock_);
        if (!node.plugged)
            return STATUS_NODE_GONE;
    }
    if (IsIsochronous(irb.FunctionNumber))
        return isoch_.Execute(irb);
    switch (irb.FunctionNumber) {
    case REQUEST_ASYNC_READ:
        return ExecuteAsyncTransfer(node, irb, false);
    case REQUEST_ASYNC_WRITE:
        return ExecuteAsyncTransfer(node, irb, true);
    case REQUEST_GET_GENERATION_COUNT:
        irb.u.GetGenerationCount.GenerationCount = Generation();
        return STATUS_SUCCESS;
    case REQUEST_BUS_RESET_NOTIFICATION:
        return ExecuteResetNotification(node, irb);
    case REQUEST_GET_CONFIGURATION_INFO:
        return ExecuteConfigurationInfo(node, irb);
    case REQUEST_GET_LOCAL_HOST_INFO:
        return ExecuteHostInformation(irb);
    // Reports the target's speed flags, capped at SPEED_FLAGS_800.
    case REQUEST_GET_SPEED_BETWEEN_DEVICES: {
        auto& speed = irb.u.GetMaxSpeedBetweenDevices;
        if (!speed.fulSpeed)
            return STATUS_INVALID_PARAMETER;
        *speed.fulSpeed = std::min<ULONG>(node.target->SpeedFlags(), SPEED_FLAGS_800);
        return STATUS_SUCCESS;
    }
    default:
        return STATUS_NOT_IMPLEMENTED;
    }
}

NTSTATUS Bus::ExecuteHostInformation(IRB& irb) {
    auto& info = irb.u.GetLocalHostInformation;
    if (!info.Information)
        return STATUS_INVALID_PARAMETER;
    // Only these two information levels are answered, both from host_.
    if (info.nLevel == GET_HOST_CAPABILITIES) {
        *static_cast<GET_LOCAL_HOST_INFO2*>(info.Information) = {
            host_.hostCapabilities, host_.maxAsyncReadRequest, host_.maxAsyncWriteRequest};
        return STATUS_SUCCESS;
    }
    if (info.nLevel == GET_HOST_DMA_CAPABILITIES) {
        *static_cast<GET_LOCAL_HOST_INFO7*>(info.Information) = {host_.hostDmaCapabilities, 0,
                                                                 host_.maxDmaBufferSize};
        return STATUS_SUCCESS;
    }
    return STATUS_NOT_IMPLEMENTED;
}

// A transfer stamped with an older generation fails, so requests built before a bus reset are
// refused. The address must lie in the 0xFFFF high range and the MDL must hold the whole length; a
// zero-length transfer may go through with no buffer.
NTSTATUS Bus::ExecuteAsyncTransfer(Node& node, IRB& irb, bool write) {
    auto& transfer = irb.u.AsyncRead; // reads and writes share their layout
    if (transfer.ulGeneration != Generation())
        return STATUS_GENERATION_MISMATCH_1394;
    if (transfer.DestinationAddress.IA_Destination_Offset.Off_High != 0xFFFF)
        return STATUS_INVALID_ADDRESS;
    if (!transfer.Mdl || MmGetMdlByteCount(transfer.Mdl) < transfer.nNumberOfBytesToRead)
        return STATUS_INVALID_PARAMETER;
    auto* buffer = static_cast<uint8_t*>(MmGetSystemAddressForMdlSafe(transfer.Mdl, NormalPagePriority));
    if (!buffer && transfer.nNumberOfBytesToRead != 0)
        return STATUS_INSUFFICIENT_RESOURCES;
    uint32_t address = transfer.DestinationAddress.IA_Destination_Offset.Off_Low;
    return write ? node.target->WriteAsync(address, buffer, transfer.nNumberOfBytesToRead)
                 : node.target->ReadAsync(address, buffer, transfer.nNumberOfBytesToRead);
}

NTSTATUS Bus::ExecuteResetNotification(Node& node, IRB& irb) {
    auto& request = irb.u.BusResetNotification;
    std::unique_lock guard(lock_);
    // Registration appends even a duplicate, and each copy is called on every reset.
    if (request.fulFlags == REGISTER_NOTIFICATION_ROUTINE) {
        if (!request.ResetRoutine)
            return STATUS_INVALID_PARAMETER;
        node.resetRoutines.push_back({request.ResetRoutine, request.ResetContext});
        return STATUS_SUCCESS;
    }
    if (request.fulFlags == DEREGISTER_NOTIFICATION_ROUTINE) {
        // Deregistering a routine that is not registered is harmless, as on the real bus.
        Deregister(node, request.ResetContext, guard);
        return STATUS_SUCCESS;
    }
    return STATUS_INVALID_PARAMETER;
}

// Withdraws the routines registered with `context` and returns when no call of them is under way,
// so that the caller may free the context. A routine deregistering itself from inside its own call
// is withdrawn at once and removed when that call ends.
void Bus::Deregister(Node& node, PVOID context, std::unique_lock<std::mutex>& guard) {
    auto matches = [&](const Registration& r) { return r.context == context; };
    for (Registration& registration : node.resetRoutines)
        if (matches(registration))
            registration.withdrawn = true;
    const bool insideAReset = resetCallers_.count(std::this_thread::get_id()) > 0;
    if (!insideAReset)
        wake_.wait(guard, [&] {
            return std::none_of(node.resetRoutines.begin(), node.resetRoutines.end(),
                                [&](const Registration& r) { return matches(r) && r.callsInFlight > 0; });
        });
    node.resetRoutines.remove_if([&](const Registration& r) { return matches(r) && r.callsInFlight == 0; });
}

// The configuration ROM is read from the target on every request; a read failure is returned as
// the request's status.
NTSTATUS Bus::ExecuteConfigurationInfo(Node& node, IRB& irb) {
    auto& info = irb.u.GetConfigurationInformation;
    ConfigRomImage image;
    NTSTATUS status = ReadConfigRom(*node.target, image);
    if (!NT_SUCCESS(status))
        return status;
    // The ROM header is filled only when the caller passes a place for it; each quadlet goes
    // through InBusOrder.
    if (info.ConfigRom) {
        CONFIG_ROM rom{};
        rom.CR_Info = InBusOrder(image.busInfo[0]);
        rom.CR_Signiture = InBusOrder(image.busInfo[1]);
        rom.CR_BusInfoBlockCaps = InBusOrder(image.busInfo[2]);
        rom.CR_Node_UniqueID[0] = InBusOrder(image.busInfo[3]);
        rom.CR_Node_UniqueID[1] = InBusOrder(image.busInfo[4]);
        rom.CR_Root_Info = InBusOrder(image.rootHeader);
        *info.ConfigRom = rom;
    }
    CopyBlock(image.unitDirectory, info.UnitDirectoryBufferSize, info.UnitDirectory,
              info.UnitDirectoryLocation);
    CopyBlock(image.unitDependentDirectory, info.UnitDependentDirectoryBufferSize,
              info.UnitDependentDirectory, info.UnitDependentDirectoryLocation);
    // Vendor and model leaf locations are computed by CopyBlock but not reported to the caller.
    IO_ADDRESS unused;
    CopyBlock(image.vendorLeaf, info.VendorLeafBufferSize, info.VendorLeaf, unused);
    CopyBlock(image.modelLeaf, info.ModelLeafBufferSize, info.ModelLeaf, unused);
    return STATUS_SUCCESS;
}

} // namespace bus1394
