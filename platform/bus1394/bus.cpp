#include "platform/bus1394/bus.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/bus1394/config_rom_reader.h"
#include "platform/common/bus_order.h"
#include "platform/kernel/clock.h"

namespace bus1394 {

// One node on the bus. Its device object's extension points back here.
struct Bus::Node {
    Bus* bus;
    size_t index;
    BusTarget* target;
    DEVICE_OBJECT device;
    struct Registration {
        PBUS_BUS_RESET_NOTIFICATION routine;
        PVOID context;
    };
    std::vector<Registration> resetRoutines; // guarded by Bus::lock_
};

namespace {
constexpr LONGLONG kNever = std::numeric_limits<LONGLONG>::max();

void CopyBlock(const RomBlock& block, ULONG& size, PVOID buffer, IO_ADDRESS& location) {
    if (buffer && size)
        std::memcpy(buffer, block.bytes.data(), std::min<size_t>(size, block.bytes.size()));
    size = ULONG(block.bytes.size());
    location = {};
    location.IA_Destination_Offset = {0xFFFF, block.address};
}
} // namespace

Bus::Bus() {
    driver_.MajorFunction[IRP_MJ_INTERNAL_DEVICE_CONTROL] = &Bus::Dispatch;
    thread_ = std::thread([this] { BusThread(); });
}

Bus::~Bus() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

PDEVICE_OBJECT Bus::AddNode(BusTarget& target) {
    auto node = std::make_unique<Node>();
    node->bus = this;
    node->index = nodes_.size();
    node->target = &target;
    node->device = DEVICE_OBJECT{&driver_, node.get(), 1, 0};
    nodes_.push_back(std::move(node));
    return &nodes_.back()->device;
}

size_t Bus::NodeCount() const {
    return nodes_.size();
}

PDEVICE_OBJECT Bus::NodeDevice(size_t node) const {
    return &nodes_.at(node)->device;
}

ULONG Bus::Generation() const {
    std::lock_guard guard(lock_);
    return generation_;
}

void Bus::Reset() {
    std::vector<Node::Registration> routines;
    {
        std::lock_guard guard(lock_);
        ++generation_;
        for (auto& node : nodes_)
            routines.insert(routines.end(), node->resetRoutines.begin(), node->resetRoutines.end());
    }
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    for (const auto& registration : routines)
        registration.routine(registration.context);
    KeLowerIrql(old);
}

void Bus::SetCompletionMode(CompletionMode mode, std::chrono::milliseconds delay) {
    std::lock_guard guard(lock_);
    mode_ = mode;
    delay_ = delay;
}

void Bus::InjectStatus(NTSTATUS status, int count, std::optional<ULONG> function) {
    std::lock_guard guard(lock_);
    injections_.push_back({status, count, function});
}

void Bus::OnRequest(std::function<void(const RequestRecord&)> observer) {
    std::lock_guard guard(lock_);
    observer_ = std::move(observer);
}

std::vector<RequestRecord> Bus::Log() const {
    std::lock_guard guard(lock_);
    return log_;
}

void Bus::ClearLog() {
    std::lock_guard guard(lock_);
    log_.clear();
}

size_t Bus::PendingCount() const {
    std::lock_guard guard(lock_);
    return pending_.size();
}

size_t Bus::ResetRegistrations(size_t node) const {
    std::lock_guard guard(lock_);
    return nodes_.at(node)->resetRoutines.size();
}

// Caller holds lock_.
std::optional<NTSTATUS> Bus::TakeInjection(ULONG function) {
    for (auto it = injections_.begin(); it != injections_.end(); ++it) {
        if (it->function && *it->function != function)
            continue;
        NTSTATUS status = it->status;
        if (--it->remaining <= 0)
            injections_.erase(it);
        return status;
    }
    return std::nullopt;
}

NTSTATUS Bus::Dispatch(PDEVICE_OBJECT device, PIRP irp) {
    auto* node = static_cast<Node*>(device->DeviceExtension);
    return node->bus->Submit(*node, irp);
}

NTSTATUS Bus::Submit(Node& node, PIRP irp) {
    IO_STACK_LOCATION* location = IoGetCurrentIrpStackLocation(irp);
    auto* irb = static_cast<IRB*>(location->Parameters.Others.Argument1);
    if (location->Parameters.DeviceIoControl.IoControlCode != IOCTL_1394_CLASS || !irb) {
        irp->IoStatus.Status = STATUS_INVALID_PARAMETER;
        IofCompleteRequest(irp, IO_NO_INCREMENT);
        return STATUS_INVALID_PARAMETER;
    }

    std::unique_lock guard(lock_);
    auto observer = observer_;
    RequestRecord record{node.index, irb->FunctionNumber, 0, 0, 0, 0};
    if (irb->FunctionNumber == REQUEST_ASYNC_READ || irb->FunctionNumber == REQUEST_ASYNC_WRITE) {
        const auto& read = irb->u.AsyncRead; // reads and writes share their layout
        record.offsetHigh = read.DestinationAddress.IA_Destination_Offset.Off_High;
        record.offsetLow = read.DestinationAddress.IA_Destination_Offset.Off_Low;
        record.bytes = read.nNumberOfBytesToRead;
        record.generation = read.ulGeneration;
    }
    log_.push_back(record);
    if (observer) {
        guard.unlock();
        observer(record);
        guard.lock();
    }
    std::optional<NTSTATUS> injected = TakeInjection(irb->FunctionNumber);
    CompletionMode mode = mode_;

    if (mode == CompletionMode::Synchronous) {
        guard.unlock();
        NTSTATUS status = Answer(node, irp, injected);
        irp->IoStatus.Status = status;
        IofCompleteRequest(irp, IO_NO_INCREMENT);
        return status;
    }

    LONGLONG due = kclock::Now();
    if (mode == CompletionMode::Delayed)
        due += LONGLONG(delay_.count()) * 10'000;
    if (mode == CompletionMode::Never)
        due = kNever;
    IoMarkIrpPending(irp);
    IoSetCancelRoutine(irp, &Bus::CancelPending);
    pending_.push_back({irp, &node, due, injected});
    guard.unlock();
    wake_.notify_all();
    return STATUS_PENDING;
}

void Bus::CancelPending(PDEVICE_OBJECT device, PIRP irp) {
    IoReleaseCancelSpinLock(irp->CancelIrql);
    auto* node = static_cast<Node*>(device->DeviceExtension);
    Bus& bus = *node->bus;
    {
        std::lock_guard guard(bus.lock_);
        bus.pending_.remove_if([irp](const Pending& p) { return p.irp == irp; });
    }
    irp->IoStatus.Status = STATUS_CANCELLED;
    IofCompleteRequest(irp, IO_NO_INCREMENT);
}

// Sleeps until the earliest due request, a new request, or (in slices, so that changes of the
// clock's speed take effect) a while. Caller holds lock_ through `guard`.
void Bus::WaitForWork(std::unique_lock<std::mutex>& guard, LONGLONG now) {
    LONGLONG next = kNever;
    for (const Pending& p : pending_)
        next = std::min(next, p.due);
    if (next == kNever && !stopping_) {
        wake_.wait(guard);
        return;
    }
    auto slice = std::chrono::nanoseconds(10'000'000);
    if (next != kNever)
        slice = std::min(slice, kclock::ToReal(next - now));
    wake_.wait_for(guard, std::max(slice, std::chrono::nanoseconds(100'000)));
}

void Bus::BusThread() {
    std::unique_lock guard(lock_);
    while (!stopping_ || !pending_.empty()) {
        LONGLONG now = kclock::Now();
        auto due = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) {
            // An IRP whose cancel routine is already running belongs to that routine.
            return (p.due <= now || stopping_) && IoSetCancelRoutine(p.irp, nullptr) != nullptr;
        });
        if (due == pending_.end()) {
            WaitForWork(guard, now);
            continue;
        }
        Pending item = *due;
        const bool abandoned = stopping_ && item.due > now; // the bus goes away before it was due
        pending_.erase(due);
        guard.unlock();

        item.irp->IoStatus.Status =
            abandoned ? STATUS_CANCELLED : Answer(*item.node, item.irp, item.injected);
        KIRQL old;
        KeRaiseIrql(DISPATCH_LEVEL, &old);
        IofCompleteRequest(item.irp, IO_NO_INCREMENT);
        KeLowerIrql(old);
        guard.lock();
    }
}

// The status a request completes with: the injected one, or what the node made of it.
NTSTATUS Bus::Answer(Node& node, PIRP irp, std::optional<NTSTATUS> injected) {
    if (injected)
        return *injected;
    return Execute(node, *static_cast<IRB*>(IoGetCurrentIrpStackLocation(irp)->Parameters.Others.Argument1));
}

NTSTATUS Bus::Execute(Node& node, IRB& irb) {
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
    case REQUEST_GET_LOCAL_HOST_INFO: {
        auto& info = irb.u.GetLocalHostInformation;
        if (!info.Information)
            return STATUS_INVALID_PARAMETER;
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
    std::lock_guard guard(lock_);
    auto& routines = node.resetRoutines;
    if (request.fulFlags == REGISTER_NOTIFICATION_ROUTINE) {
        if (!request.ResetRoutine)
            return STATUS_INVALID_PARAMETER;
        routines.push_back({request.ResetRoutine, request.ResetContext});
        return STATUS_SUCCESS;
    }
    if (request.fulFlags == DEREGISTER_NOTIFICATION_ROUTINE) {
        // Deregistering a routine that is not registered is harmless, as on the real bus.
        std::erase_if(routines,
                      [&](const Node::Registration& r) { return r.context == request.ResetContext; });
        return STATUS_SUCCESS;
    }
    return STATUS_INVALID_PARAMETER;
}

NTSTATUS Bus::ExecuteConfigurationInfo(Node& node, IRB& irb) {
    auto& info = irb.u.GetConfigurationInformation;
    ConfigRomImage image;
    NTSTATUS status = ReadConfigRom(*node.target, image);
    if (!NT_SUCCESS(status))
        return status;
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
    IO_ADDRESS unused;
    CopyBlock(image.vendorLeaf, info.VendorLeafBufferSize, info.VendorLeaf, unused);
    CopyBlock(image.modelLeaf, info.ModelLeafBufferSize, info.ModelLeaf, unused);
    return STATUS_SUCCESS;
}

} // namespace bus1394
