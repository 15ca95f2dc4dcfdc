// The user-mode side of a capture pin, as an application drives it: open with a format (found by
// data intersection), state changes that also run the graph's master clock, a ring of read buffers
// the driver fills, and the frames coming back in completion order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/streamclass/master_clock.h"
#include "platform/streamclass/stream_class_host.h"

namespace streamclass {

// One completed read, valid until its slot is requeued.
struct CapturedFrame {
    size_t slot = 0;
    NTSTATUS status = STATUS_PENDING;
    KSSTREAM_HEADER header{};
    KS_FRAME_INFO info{};
    const uint8_t* data = nullptr; // DataUsed bytes
};

class CapturePin {
public:
    // Opens stream 0 of `device` with `format` (FormatSize bytes) and hands it the master clock.
    static NTSTATUS Open(StreamClassHost& host, StreamClassHost::Device& device, const std::vector<uint8_t>& format,
                         std::unique_ptr<CapturePin>* pin);
    ~CapturePin(); // closes the pin when still open
    CapturePin(const CapturePin&) = delete;
    CapturePin& operator=(const CapturePin&) = delete;

    // KSSTATE_RUN starts the master clock, PAUSE holds it, STOP resets it.
    NTSTATUS SetState(KSSTATE state);
    NTSTATUS GetState(KSSTATE* state);
    // SRB_GET_STREAM_PROPERTY of (set, id) into `data`; `returned` receives the bytes reported.
    NTSTATUS GetProperty(const GUID& set, ULONG id, void* data, ULONG bytes, ULONG* returned);

    // Makes `count` read buffers of `bytes` each and sends them all to the driver.
    void QueueReads(size_t count, size_t bytes);
    // The next completed read, or false when none completed within `timeout`.
    bool NextFrame(CapturedFrame* frame, std::chrono::milliseconds timeout);
    // Sends a slot's buffer back to the driver.
    void Requeue(size_t slot);
    // Cancels every read the driver still holds.
    void CancelReads();
    // Reads the driver still holds.
    size_t Outstanding() const;

    // SRB_CLOSE_STREAM; every read has completed when it returns (the driver flushes them).
    NTSTATUS Close();

    MasterClock& Clock() { return clock_; }
    HW_STREAM_OBJECT& StreamObject() { return stream_->object; }
    StreamClassHost::Stream& Stream() { return *stream_; }

private:
    // A read buffer: the stream header with the frame information after it, the data, and the
    // request with its IRP and MDL over the data.
    struct Slot {
        struct {
            KSSTREAM_HEADER header;
            KS_FRAME_INFO info;
        } headers{};
        std::vector<uint8_t> data;
        std::unique_ptr<Request> request;
    };

    CapturePin(StreamClassHost& host, std::unique_ptr<StreamClassHost::Stream> stream);
    void Submit(Slot& slot);
    void ReleaseSlots();

    StreamClassHost& host_;
    std::unique_ptr<StreamClassHost::Stream> stream_;
    MasterClock clock_;
    std::vector<std::unique_ptr<Slot>> slots_;

    // How long NextFrame looks for a completion before it sleeps.
    static constexpr std::chrono::microseconds kSpinBeforeSleep{200};
    std::optional<size_t> TakeCompleted();

    mutable std::mutex lock_;       // guards completed_, outstanding_ and sleepers_
    std::condition_variable ready_; // a read completed while someone sleeps in NextFrame
    std::deque<size_t> completed_;  // slots in completion order
    size_t outstanding_ = 0;
    size_t sleepers_ = 0;
};

} // namespace streamclass
