// The stream class's side: loads a minidriver through its entry point, creates one device per
// camera node with a zero-filled device extension of the registered size, sends it request blocks
// and waits for their completion, and runs the request time-out clock.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/streamclass/ks_video.h"
#include "platform/streamclass/stream_class.h"

namespace streamclass {

class StreamClassHost;

using DriverEntryRoutine = NTSTATUS (*)(PDRIVER_OBJECT driver, PVOID registryPath);

// One SRB the stream class owns from creation until the request object is destroyed. A request
// must not outlive the host that made it.
class Request {
public:
    HW_STREAM_REQUEST_BLOCK& Srb() { return *srb_; }
    // How many times the minidriver completed it (anything but 1 is a minidriver fault).
    int Completions() const { return completions_; }
    bool Completed() const { return completions_ > 0; }
    // Gives the request an IRP whose current stack location carries major and minor function.
    void AttachIrp(UCHAR majorFunction, UCHAR minorFunction);
    ~Request();

private:
    friend class StreamClassHost;
    friend void NotifyComplete(PHW_STREAM_REQUEST_BLOCK srb);
    Request() = default;

    StreamClassHost* host_ = nullptr;        // the host that made it; outlives it
    HW_STREAM_REQUEST_BLOCK* srb_ = nullptr; // first bytes of storage_
    std::vector<uint8_t> storage_;           // the SRB followed by the per-request extension
    KEVENT done_{};
    std::atomic<int> completions_{0};
};

class StreamClassHost {
public:
    // One device the host created for a camera node.
    struct Device {
        DEVICE_OBJECT classDevice{};
        PDEVICE_OBJECT physicalDevice = nullptr;
        PVOID extension = nullptr; // the minidriver's DeviceExtension (pool, zero-filled)
        bool started = false;
        ULONG streamDescriptorSize = 0; // as the minidriver reported at start-up
    };

    explicit StreamClassHost(DriverEntryRoutine entry);
    ~StreamClassHost();
    StreamClassHost(const StreamClassHost&) = delete;
    StreamClassHost& operator=(const StreamClassHost&) = delete;

    // Calls the entry point; afterwards Registration() holds what the minidriver registered.
    NTSTATUS Load();
    const HW_INITIALIZATION_DATA& Registration() const { return registration_; }

    Device& AddDevice(PDEVICE_OBJECT physicalDevice);
    // SRB_INITIALIZE_DEVICE; the device counts as started only when it succeeds.
    NTSTATUS Start(Device& device);
    // SRB_GET_STREAM_INFO into `descriptor` (sized as the minidriver asked, or one header and
    // one stream information record when it did not say).
    NTSTATUS GetStreamInfo(Device& device, std::vector<uint8_t>& descriptor);
    // SRB_GET_DATA_INTERSECTION for `streamNumber` with a client's data range (range->FormatSize
    // bytes). The chosen format lands in `format`, whose size is the buffer offered (empty: a size
    // query); `bytes` receives the bytes the minidriver reported.
    NTSTATUS DataIntersection(Device& device, ULONG streamNumber, const KSDATARANGE* range,
                              std::vector<uint8_t>& format, ULONG* bytes);
    // SRB_UNINITIALIZE_DEVICE when started, then frees the extension.
    void RemoveDevice(Device& device);

    std::unique_ptr<Request> NewRequest(Device& device, SRB_COMMAND command);
    // Hands the request to the minidriver's dispatcher and waits (bounded) for its completion;
    // returns the SRB's status, or STATUS_IO_TIMEOUT when the minidriver never completed it.
    NTSTATUS Send(Request& request, std::chrono::milliseconds bound = std::chrono::seconds(30));

    // One second of the time-out clock: counts down every outstanding request and calls the
    // minidriver's time-out handler for each that reaches zero. A ticker thread calls it once a
    // (virtual) second; tests may call it directly.
    void TickTimeouts();
    // Registers a request handed to the minidriver outside Send (a stream read, say); it leaves the
    // clock when it completes or is destroyed.
    void TrackOutstanding(Request& request);

private:
    friend class Request;
    void Forget(Request& request); // a request being destroyed leaves the time-out clock
    void Ticker();

    DriverEntryRoutine entry_;
    DRIVER_OBJECT driver_{};
    HW_INITIALIZATION_DATA registration_{};
    std::vector<std::unique_ptr<Device>> devices_;

    std::mutex lock_; // guards outstanding_ and stopping_
    std::condition_variable wake_;
    std::set<Request*> outstanding_;
    bool stopping_ = false;
    kclock::Subscription clockChanges_{[this] {
        { std::lock_guard guard(lock_); }
        wake_.notify_all();
    }};
    std::thread ticker_;
};

} // namespace streamclass
