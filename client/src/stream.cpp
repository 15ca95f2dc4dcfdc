/*
 * StreamCore owns the capture pin, the chosen format and the state that Stream and its Frames
 * share. Stream forwards Start, Pause and Stop to SetState, which walks the pin through the
 * intermediate KS states. Next takes a captured buffer from the pin and handles a failed
 * completion by requeueing its slot or holding it back. A good buffer becomes a Frame that holds a
 * shared_ptr to the core and gives its slot back to the pin when released. A mutex guards the
 * state, the trouble text and the held slots, and NextFrame runs without it.
 */
#include "zeldcam/stream.h"

#include "client/src/cores.h"
#include "driver_src/device/device_extension.h"
#include "driver_src/stream/stream_extension.h"

namespace zeldcam {
namespace detail {

StreamCore::StreamCore(std::unique_ptr<streamclass::CapturePin> pin, StreamFormat format,
                       stack::SimulatedSystem& system, size_t node)
    : pin_(std::move(pin)), format_(std::move(format)), system_(system), node_(node) {}

// Stream's destructor only retires the core, so this runs once the last Frame has dropped its
// reference; StopPin then finds the state already STOP and sends nothing.
StreamCore::~StreamCore() {
    StopPin();
    pin_->Close();
}

// PAUSE then STOP, whatever the state: the reads still with the driver come back cancelled.
void StreamCore::StopPin() {
    // The pin's status is not checked here, so stopping during teardown never throws.
    if (state_ == KSSTATE_RUN)
        pin_->SetState(KSSTATE_PAUSE);
    if (state_ != KSSTATE_STOP)
        pin_->SetState(KSSTATE_STOP);
    state_ = KSSTATE_STOP;
}

namespace {

// One state change of the pin; a refusal is the driver's.
void ChangePin(streamclass::CapturePin& pin, KSSTATE state) {
    const NTSTATUS status = pin.SetState(state);
    if (!NT_SUCCESS(status))
        throw Error(Error::Kind::Driver, "the pin refused the state change (" + StatusName(status) + ")",
                    status);
}

} // namespace

// STOP to RUN sends ACQUIRE then RUN; RUN to STOP sends PAUSE then STOP; PAUSE to RUN sends only
// RUN. A refusal throws before state_ is written.
void StreamCore::SetState(KSSTATE state) {
    std::lock_guard hold(lock_);
    // Back from STOP the pin acquires its resources before it pauses; it pauses before it stops.
    if (state_ == KSSTATE_STOP && state != KSSTATE_STOP)
        ChangePin(*pin_, KSSTATE_ACQUIRE);
    if (state == KSSTATE_STOP && state_ == KSSTATE_RUN)
        ChangePin(*pin_, KSSTATE_PAUSE);
    ChangePin(*pin_, state);
    state_ = state;
    // The driver takes reads again once the state changed.
    watch_.Reset();
    trouble_.clear();
    for (size_t slot : heldSlots_)
        pin_->Requeue(slot);
    heldSlots_.clear();
}

bool StreamCore::Running() const {
    std::lock_guard hold(lock_);
    return state_ == KSSTATE_RUN;
}

// Returns nullopt on a timeout and on a failed completion that is not judged trouble. Once trouble
// is recorded, every call throws until SetState clears it.
std::optional<Frame> StreamCore::Next(const std::shared_ptr<StreamCore>& self,
                                      std::chrono::milliseconds timeout) {
    {
        std::lock_guard hold(lock_);
        if (!trouble_.empty())
            throw Error(Error::Kind::Driver, trouble_);
    }
    streamclass::CapturedFrame captured;
    // The lock is not held while waiting, so Release and SetState from other threads can proceed.
    if (!pin_->NextFrame(&captured, timeout))
        return std::nullopt;
    {
        std::lock_guard hold(lock_);
        // A non-empty text from watch_ becomes the trouble that is reported on this call and on
        // every later one.
        if (std::string trouble = watch_.Completed(captured.status); !trouble.empty())
            trouble_ = trouble;
        if (captured.status != STATUS_SUCCESS) {
            if (trouble_.empty())
                pin_->Requeue(captured.slot); // a short frame, or cancelled by a stop: not a frame
            else
                heldSlots_.push_back(captured.slot);
            if (!trouble_.empty())
                throw Error(Error::Kind::Driver, trouble_, captured.status);
            return std::nullopt;
        }
    }
    Frame frame;
    // The Frame shares ownership of the core, so the pin outlives every frame, and data_ points
    // into the pin's buffer for this slot.
    frame.core_ = self;
    frame.slot_ = captured.slot;
    frame.data_ = captured.data;
    frame.size_ = captured.header.DataUsed;
    frame.format_ = &format_;
    frame.time_ = captured.header.PresentationTime.Time;
    // A duration of 0 or less falls back to the format's interval.
    frame.duration_ = captured.header.Duration > 0 ? captured.header.Duration : format_.interval;
    frame.number_ = captured.info.PictureNumber;
    frame.drops_ = captured.info.DropCount;
    return frame;
}

void StreamCore::Release(size_t slot) {
    std::lock_guard hold(lock_);
    // After Retire the pin is stopped and will close, so a late frame's slot is not requeued.
    if (!retired_)
        pin_->Requeue(slot);
}

void StreamCore::Retire() {
    std::lock_guard hold(lock_);
    retired_ = true;
    StopPin();
}

// Reads the driver's counters straight from its stream extension without lock_; all counts stay 0
// when no stream is open.
Drops StreamCore::drops() const {
    Drops drops;
    const StreamExtension* stream =
        OpenStreamOf(static_cast<DeviceExtension*>(system_.DeviceOf(node_).extension));
    if (stream != nullptr) {
        drops.total = stream->Stats.DropCount.load();
        drops.noRequest = stream->Stats.SrbDrops.load();
        drops.queue = stream->Stats.QueueDrops.load();
        drops.data = stream->Stats.DataDrops.load();
    }
    return drops;
}

} // namespace detail

// core_ starts empty, so the Release inside the assignment does nothing for a new frame.
Frame::Frame(Frame&& other) noexcept {
    *this = std::move(other);
}

Frame& Frame::operator=(Frame&& other) noexcept {
    if (this != &other) {
        // This frame's own slot goes back to the pin before it takes the other's.
        Release();
        core_ = std::move(other.core_);
        slot_ = other.slot_;
        data_ = other.data_;
        size_ = other.size_;
        format_ = other.format_;
        time_ = other.time_, duration_ = other.duration_, number_ = other.number_, drops_ = other.drops_;
        // The moved-from core_ is empty, so the other frame's destructor releases nothing.
        other.data_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

Frame::~Frame() {
    Release();
}

void Frame::Release() {
    if (core_) {
        core_->Release(slot_);
        core_.reset();
    }
    data_ = nullptr;
    size_ = 0;
}

Stream::Stream(std::shared_ptr<detail::StreamCore> core) : core_(std::move(core)) {}

Stream::~Stream() {
    core_->Retire();
    // The pin closes once the frames still held are gone too.
}

const StreamFormat& Stream::format() const {
    return core_->format();
}

void Stream::Start() {
    core_->SetState(KSSTATE_RUN);
}

void Stream::Pause() {
    core_->SetState(KSSTATE_PAUSE);
}

void Stream::Stop() {
    core_->SetState(KSSTATE_STOP);
}

bool Stream::Running() const {
    return core_->Running();
}

std::optional<Frame> Stream::Next(std::chrono::milliseconds timeout) {
    // Passes its own core_ as the owner each Frame will share.
    return core_->Next(core_, timeout);
}

Drops Stream::drops() const {
    return core_->drops();
}

} // namespace zeldcam
