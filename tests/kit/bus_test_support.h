// Shared pieces of the tests that talk to the bus directly, without the driver: requests sent
// straight to a bus device object, register access over it, receive buffers described the way a
// driver describes them, and a node that sends numbered frames.
#pragma once

#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include "platform/bus1394/bus.h"
#include "platform/common/bus_order.h"
#include "platform/kernel/kernel.h"

namespace bustest {

// Sends one IRB to a bus device object and waits for it, as a driver's synchronous layer would.
inline NTSTATUS Call(PDEVICE_OBJECT device, IRB& irb) {
    KEVENT event;
    KeInitializeEvent(&event, NotificationEvent, FALSE);
    IO_STATUS_BLOCK status{};
    PIRP irp = IoBuildDeviceIoControlRequest(IOCTL_1394_CLASS, device, nullptr, 0, nullptr, 0, TRUE, &event,
                                             &status);
    IoGetNextIrpStackLocation(irp)->Parameters.Others.Argument1 = &irb;
    if (IofCallDriver(device, irp) == STATUS_PENDING)
        KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, nullptr);
    return status.Status;
}

// Reads or writes one quadlet of a node's address space, as the driver's register access does.
inline NTSTATUS Quadlet(bus1394::Bus& bus, PDEVICE_OBJECT device, ULONG function, uint32_t address,
                        uint32_t& value) {
    uint8_t bytes[4];
    StoreBusQuadlet(bytes, value);
    PMDL mdl = IoAllocateMdl(bytes, sizeof(bytes), FALSE, FALSE, nullptr);
    MmBuildMdlForNonPagedPool(mdl);
    IRB irb{};
    irb.FunctionNumber = function;
    irb.u.AsyncRead.DestinationAddress.IA_Destination_Offset = {0xFFFF, address};
    irb.u.AsyncRead.nNumberOfBytesToRead = sizeof(bytes);
    irb.u.AsyncRead.Mdl = mdl;
    irb.u.AsyncRead.ulGeneration = bus.Generation();
    NTSTATUS status = Call(device, irb);
    if (function == REQUEST_ASYNC_READ)
        value = LoadBusQuadlet(bytes);
    IoFreeMdl(mdl);
    return status;
}
inline uint32_t ReadQuadlet(bus1394::Bus& bus, PDEVICE_OBJECT device, uint32_t address) {
    uint32_t value = 0;
    Quadlet(bus, device, REQUEST_ASYNC_READ, address, value);
    return value;
}
inline NTSTATUS WriteQuadlet(bus1394::Bus& bus, PDEVICE_OBJECT device, uint32_t address, uint32_t value) {
    return Quadlet(bus, device, REQUEST_ASYNC_WRITE, address, value);
}

// One receive buffer: `descriptors` parts of `bytes` each over one block of memory, the first one
// synchronising on sy = 1, the last one calling back.
struct ReceiveBuffer {
    std::vector<uint8_t> memory;
    std::vector<ISOCH_DESCRIPTOR> descriptors;
    std::vector<PMDL> mdls;
    int callbacks = 0; // descriptor routine calls, counted on the bus's thread
    // Called after counting, at dispatch level on the bus's thread (a benchmark re-attaches here).
    std::function<void(ReceiveBuffer&)> onComplete;

    ReceiveBuffer(ULONG count, ULONG bytes, bool synchronise = true)
        : memory(size_t(count) * bytes, 0xEE), descriptors(count) {
        for (ULONG i = 0; i < count; ++i) {
            PMDL mdl = IoAllocateMdl(memory.data() + size_t(i) * bytes, bytes, FALSE, FALSE, nullptr);
            MmBuildMdlForNonPagedPool(mdl);
            mdls.push_back(mdl);
        }
        Reset(synchronise);
    }
    ~ReceiveBuffer() {
        for (PMDL mdl : mdls)
            IoFreeMdl(mdl);
    }
    void Reset(bool synchronise = true) {
        for (size_t i = 0; i < descriptors.size(); ++i) {
            ISOCH_DESCRIPTOR& d = descriptors[i];
            std::memset(&d, 0, sizeof(d));
            d.Mdl = mdls[i];
            d.ulLength = MmGetMdlByteCount(mdls[i]);
            d.nMaxBytesPerFrame = d.ulLength;
        }
        if (synchronise) {
            descriptors.front().fulFlags = DESCRIPTOR_SYNCH_ON_SY | DESCRIPTOR_USE_SY_TAG_IN_FIRST;
            descriptors.front().ulSynch = 1;
        }
        descriptors.back().Callback = [](PVOID self, PVOID) {
            if (KeGetCurrentIrql() != DISPATCH_LEVEL)
                KeBugCheckEx("TEST", "descriptor routine below dispatch level");
            auto* buffer = static_cast<ReceiveBuffer*>(self);
            ++buffer->callbacks;
            if (buffer->onComplete)
                buffer->onComplete(*buffer);
        };
        descriptors.back().Context1 = this;
    }
    ULONG Received() const {
        ULONG bytes = 0;
        for (const auto& d : descriptors)
            bytes += d.ulLength;
        return bytes;
    }
};

// A node that sends frame after frame: `packets` packets of `bytes` bytes, one per cycle, a frame
// every `period` cycles from the cycle it starts in. Byte j of packet i of frame f holds f*16 + i
// (mod 256), so a test can tell every packet apart. Packets named in `drop` are not sent.
class FrameTalker final : public bus1394::BusTarget {
public:
    FrameTalker(uint32_t channel, uint32_t packets, uint32_t bytes, uint64_t period)
        : channel_(channel), packets_(packets), bytes_(bytes), period_(period),
          frame_(size_t(packets) * bytes) {}

    NTSTATUS ReadAsync(uint32_t, uint8_t*, size_t) override { return STATUS_INVALID_ADDRESS; }
    NTSTATUS WriteAsync(uint32_t, const uint8_t*, size_t) override { return STATUS_INVALID_ADDRESS; }
    ULONG SpeedFlags() const override { return SPEED_FLAGS_400; }
    void Connect(bus1394::BusPort* port) override {
        std::lock_guard guard(lock_);
        port_ = port;
    }
    void Disconnect() override {
        std::lock_guard guard(lock_);
        port_ = nullptr;
        running_ = false;
    }

    // Starts at the bus's present cycle.
    void Start() {
        bus1394::BusPort* port;
        {
            std::lock_guard guard(lock_);
            port = port_;
            start_ = port->CurrentCycle();
            running_ = true;
        }
        port->TransmissionChanged();
    }
    // Packet `index` of frame `frame` is lost.
    void Drop(uint64_t frame, uint32_t index) {
        std::lock_guard guard(lock_);
        drop_.insert(frame * packets_ + index);
    }
    uint64_t StartCycle() const {
        std::lock_guard guard(lock_);
        return start_;
    }

    uint32_t PullIsochPackets(uint64_t cycle, uint32_t maxCount, bus1394::IsochBurst& burst,
                              uint64_t& nextCycle) override {
        std::lock_guard guard(lock_);
        if (!running_ || cycle < start_) {
            nextCycle = running_ ? start_ : bus1394::kNoCycle;
            return 0;
        }
        const uint64_t frame = (cycle - start_) / period_;
        const uint64_t index = (cycle - start_) % period_;
        const uint64_t nextFrame = start_ + (frame + 1) * period_;
        if (index >= packets_ || drop_.count(frame * packets_ + index)) {
            nextCycle = index + 1 < packets_ ? cycle + 1 : nextFrame;
            return 0;
        }
        // The run up to the frame's end or the next lost packet.
        uint32_t count = 0;
        while (count < maxCount && index + count < packets_ && !drop_.count(frame * packets_ + index + count))
            ++count;
        for (uint32_t i = 0; i < packets_; ++i)
            std::memset(frame_.data() + size_t(i) * bytes_, int((frame * 16 + i) & 0xFF), bytes_);
        burst.header = bus1394::isoch_header::Make(bytes_, 1, channel_, index == 0 ? 1 : 0);
        burst.payload = frame_.data() + index * bytes_;
        burst.count = count;
        burst.speedFlags = SPEED_FLAGS_400;
        nextCycle = index + count < packets_ ? cycle + count : nextFrame;
        return count;
    }

private:
    const uint32_t channel_;
    const uint32_t packets_;
    const uint32_t bytes_;
    const uint64_t period_;
    mutable std::mutex lock_; // guards everything below
    std::vector<uint8_t> frame_;
    bus1394::BusPort* port_ = nullptr;
    bool running_ = false;
    uint64_t start_ = 0;
    std::set<uint64_t> drop_;
};

} // namespace bustest
