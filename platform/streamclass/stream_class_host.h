// The stream class's side: loads a minidriver through its entry point, creates one device per
// camera node with a zero-filled device extension of the registered size, sends it request blocks
// and waits for their completion, and runs the request time-out clock.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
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
    // Called once per completion, in the minidriver's completion context (possibly at dispatch
    // level on a bus thread): it must only hand the news on.
    void OnComplete(std::function<void(Request&)> routine) { onComplete_ = std::move(routine); }
    // Makes a completed request ready to be sent again (status pending, not completed).
    void Rearm();
    // Waits (bounded) for the completion; false when it did not come.
    bool WaitCompleted(std::chrono::milliseconds bound);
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
    std::function<void(Request&)> onComplete_;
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
        std::vector<uint8_t> streamInfo; // the stream information, asked for on the first property request
    };

    // One open stream (a pin instance) of a device, with its zero-filled stream extension.
    struct Stream {
        Device* device = nullptr;
        HW_STREAM_OBJECT object{};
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
    // SRB_OPEN_STREAM of `streamNumber` with `format` (format->FormatSize bytes). On success the
    // stream is open until CloseStream.
    NTSTATUS OpenStream(Device& device, ULONG streamNumber, const KSDATAFORMAT* format,
                        std::unique_ptr<Stream>* stream);
    // SRB_CLOSE_STREAM; the stream's extension is freed afterwards whatever the answer.
    NTSTATUS CloseStream(std::unique_ptr<Stream> stream);
    // A request to an open stream (SRB_HW_FLAGS_STREAM_REQUEST set). Control requests go with
    // Send; data requests with SubmitData.
    std::unique_ptr<Request> NewStreamRequest(Stream& stream, SRB_COMMAND command);
    // Hands a data request to the stream's data handler; returns at once (the request completes
    // when the minidriver says so).
    void SubmitData(Request& request);
    // The minidriver's cancel routine for a request it still holds.
    void Cancel(Request& request);
    // A device property request as Kernel Streaming hands it on: `input` (inputSize bytes) starts
    // with the KSPROPERTY naming set, id and KSPROPERTY_TYPE_GET or _SET. The set and item must be
    // in the device's published table (else STATUS_NOT_FOUND) and support the operation (else
    // STATUS_NOT_SUPPORTED); the input must hold the item's minimum property size (else
    // STATUS_INVALID_PARAMETER); a data buffer of 0 bytes for an item with a minimum data size is a
    // size query (STATUS_BUFFER_OVERFLOW, `returned` the size), a smaller one STATUS_BUFFER_TOO_SMALL.
    // The minidriver works on private copies; no more than `dataSize` bytes come back.
    // `checkSizes` false skips the minimum-size checks (a diagnostic tool's view of what the
    // minidriver itself makes of a short buffer).
    NTSTATUS DeviceProperty(Device& device, const void* input, ULONG inputSize, void* data, ULONG dataSize,
                            ULONG* returned, bool checkSizes = true);
    // What the class answers itself from the device's published table, without the minidriver:
    // the operations an item supports (KSPROPERTY_SUPPORT_GET/SET bits; STATUS_NOT_FOUND for an
    // unknown set or item), and an item's stepped range and default from its values
    // (STATUS_NOT_SUPPORTED for an item without them).
    NTSTATUS PropertySupport(Device& device, const GUID& set, ULONG id, ULONG* support);
    NTSTATUS PropertyRange(Device& device, const GUID& set, ULONG id, KSPROPERTY_STEPPING_LONG* range,
                           LONG* defaultValue);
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
    // The device's published item for (set, id), reading the stream information once; null when none.
    const KSPROPERTY_ITEM* PublishedItem(Device& device, const KSPROPERTY& property, ULONG* setIndex);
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
