/*
 * Drives one capture stream from the client side: Open starts stream 0 and hands it the pin's
 * clock, SetState moves stream and clock together, and QueueReads builds read slots the driver
 * fills. Each read's completion callback pushes its slot index onto completed_ under lock_.
 * NextFrame takes indices off in that order, and Requeue sends the slot back. outstanding_ counts
 * reads submitted and not yet completed, and Close frees the slots' locked buffers only when it is
 * zero.
 */
#include "platform/streamclass/capture_pin.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace streamclass {

CapturePin::CapturePin(StreamClassHost& host, std::unique_ptr<StreamClassHost::Stream> stream)
    : host_(host), stream_(std::move(stream)) {}

CapturePin::~CapturePin() {
    if (stream_)
        Close();
}

NTSTATUS CapturePin::Open(StreamClassHost& host, StreamClassHost::Device& device, const std::vector<uint8_t>& format,
                          std::unique_ptr<CapturePin>* pin) {
    if (format.size() < sizeof(KSDATAFORMAT))
        return STATUS_INVALID_PARAMETER;
    std::unique_ptr<StreamClassHost::Stream> stream;
    NTSTATUS status = host.OpenStream(device, 0, reinterpret_cast<const KSDATAFORMAT*>(format.data()), &stream);
    if (!NT_SUCCESS(status))
        return status;
    std::unique_ptr<CapturePin> opened(new CapturePin(host, std::move(stream)));
    auto request = host.NewStreamRequest(*opened->stream_, SRB_INDICATE_MASTER_CLOCK);
    request->Srb().CommandData.MasterClockHandle = opened->clock_.Handle();
    status = host.Send(*request);
    // On failure `opened` is destroyed here. Its stream is still set, so the destructor closes it,
    // and *pin stays as it was.
    if (!NT_SUCCESS(status))
        return status; // the pin closes as it goes
    *pin = std::move(opened);
    return STATUS_SUCCESS;
}

NTSTATUS CapturePin::SetState(KSSTATE state) {
    auto request = host_.NewStreamRequest(*stream_, SRB_SET_STREAM_STATE);
    request->Srb().CommandData.StreamState = state;
    // The graph's clock runs before the pin does, so the first frame already has a time.
    if (state == KSSTATE_RUN)
        clock_.Run();
    NTSTATUS status = host_.Send(*request);
    // A RUN that succeeds leaves the clock running, and a RUN that fails started it and pauses it
    // again. PAUSE pauses it; STOP pauses it, then resets it.
    if (state != KSSTATE_RUN || !NT_SUCCESS(status))
        clock_.Pause();
    if (state == KSSTATE_STOP)
        clock_.Reset();
    return status;
}

NTSTATUS CapturePin::GetState(KSSTATE* state) {
    auto request = host_.NewStreamRequest(*stream_, SRB_GET_STREAM_STATE);
    NTSTATUS status = host_.Send(*request);
    *state = request->Srb().CommandData.StreamState;
    return status;
}

NTSTATUS CapturePin::GetProperty(const GUID& set, ULONG id, void* data, ULONG bytes, ULONG* returned) {
    KSPROPERTY property{};
    property.Set = set;
    property.Id = id;
    property.Flags = KSPROPERTY_TYPE_GET;
    STREAM_PROPERTY_DESCRIPTOR descriptor{&property, 0, data, sizeof(property), bytes};
    auto request = host_.NewStreamRequest(*stream_, SRB_GET_STREAM_PROPERTY);
    request->Srb().CommandData.PropertyInfo = &descriptor;
    NTSTATUS status = host_.Send(*request);
    *returned = request->Srb().ActualBytesTransferred;
    return status;
}

void CapturePin::QueueReads(size_t count, size_t bytes) {
    for (size_t i = 0; i < count; ++i) {
        auto slot = std::make_unique<Slot>();
        // Taken before the push, the index names the slot's place in slots_. Slots are held by
        // pointer, so a later call that grows the vector leaves each Slot and its locked buffer in
        // place.
        const size_t index = slots_.size();
        slot->data.assign(bytes, 0);
        slot->request = host_.NewStreamRequest(*stream_, SRB_READ_DATA);
        slot->request->AttachIrp(IRP_MJ_DEVICE_CONTROL, 0);
        // The I/O manager describes the client's buffer once and keeps it locked while it is in use.
        PMDL mdl = IoAllocateMdl(slot->data.data(), ULONG(bytes), FALSE, FALSE, slot->request->Srb().Irp);
        if (!mdl)
            KeBugCheckEx("STREAM_CLASS", "no memory for a read buffer's MDL");
        MmProbeAndLockPages(mdl, UserMode, IoWriteAccess);
        slot->request->OnComplete([this, index](Request&) {
            bool wake;
            {
                std::lock_guard guard(lock_);
                --outstanding_;
                completed_.push_back(index);
                // sleepers_ changes only under this lock. A sleeper has therefore either counted
                // itself before this check or will see the pushed index in its wait predicate, so
                // a notify is never lost.
                wake = sleepers_ > 0;
            }
            if (wake)
                ready_.notify_one();
        });
        slots_.push_back(std::move(slot));
        Submit(*slots_.back());
    }
}

void CapturePin::Submit(Slot& slot) {
    // Headers are cleared each time, so nothing a previous completion wrote, such as DataUsed,
    // carries into the next read.
    slot.headers = {};
    slot.headers.header.Size = sizeof(slot.headers);
    slot.headers.header.FrameExtent = ULONG(slot.data.size());
    slot.headers.header.Data = slot.data.data();
    slot.headers.info.ExtendedHeaderSize = sizeof(KS_FRAME_INFO);
    HW_STREAM_REQUEST_BLOCK& srb = slot.request->Srb();
    srb.CommandData.DataBufferArray = &slot.headers.header;
    srb.NumberOfBuffers = 1;
    slot.request->Rearm();
    {
        std::lock_guard guard(lock_);
        // The count is raised before SubmitData, so a completion that runs at once decrements it
        // afterwards and it never drops below zero.
        ++outstanding_;
    }
    host_.SubmitData(*slot.request);
}

std::optional<size_t> CapturePin::TakeCompleted() {
    std::lock_guard guard(lock_);
    if (completed_.empty())
        return std::nullopt;
    const size_t index = completed_.front();
    completed_.pop_front();
    return index;
}

bool CapturePin::NextFrame(CapturedFrame* frame, std::chrono::milliseconds timeout) {
    // A read usually completes within a frame's copy: look for it a moment before going to sleep,
    // which spares both sides a wake-up through the kernel.
    std::optional<size_t> taken = TakeCompleted();
    // The spin lasts kSpinBeforeSleep at most and never beyond the timeout. A 50 ms timeout spins
    // 200 microseconds; a zero timeout skips the spin loop, and the wait below only tests the
    // queue.
    const auto spinEnd = std::chrono::steady_clock::now() + std::min<std::chrono::microseconds>(kSpinBeforeSleep, timeout);
    while (!taken && std::chrono::steady_clock::now() < spinEnd) {
        std::this_thread::yield();
        taken = TakeCompleted();
    }
    if (!taken) {
        std::unique_lock guard(lock_);
        ++sleepers_;
        const bool ready = ready_.wait_for(guard, timeout, [this] { return !completed_.empty(); });
        --sleepers_;
        if (!ready)
            return false;
        taken = completed_.front();
        completed_.pop_front();
    }
    const size_t index = *taken;
    Slot& slot = *slots_[index];
    frame->slot = index;
    // Headers are copied, but data points into the slot's buffer, which the slot's next Requeue
    // hands back to the driver.
    frame->status = slot.request->Srb().Status;
    frame->header = slot.headers.header;
    frame->info = slot.headers.info;
    frame->data = slot.data.data();
    return true;
}

void CapturePin::Requeue(size_t slot) {
    // at() throws std::out_of_range for an index naming no slot.
    Submit(*slots_.at(slot));
}

void CapturePin::CancelReads() {
    for (auto& slot : slots_)
        host_.Cancel(*slot->request);
}

size_t CapturePin::Outstanding() const {
    std::lock_guard guard(lock_);
    return outstanding_;
}

void CapturePin::ReleaseSlots() {
    for (auto& slot : slots_) {
        PIRP irp = slot->request->Srb().Irp;
        // MdlAddress is cleared after freeing, so the IRP no longer names the freed MDL.
        if (PMDL mdl = irp->MdlAddress) {
            MmUnlockPages(mdl);
            IoFreeMdl(mdl);
            irp->MdlAddress = nullptr;
        }
    }
    slots_.clear();
}

NTSTATUS CapturePin::Close() {
    clock_.Reset();
    // stream_ is moved out, so the destructor will not close again.
    NTSTATUS status = host_.CloseStream(std::move(stream_));
    // A driver that left a read behind would still write into its buffer: keep the slots then.
    if (Outstanding() == 0)
        ReleaseSlots();
    return status;
}

} // namespace streamclass
