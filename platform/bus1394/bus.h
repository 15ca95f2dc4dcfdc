// The IEEE 1394 bus driver stand-in: one device object per node, a generation count that bus resets
// advance, asynchronous transactions routed to the node's address space, and switches that make
// requests complete synchronously, on a bus thread, late, never (until cancelled), or with an
// injected status.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/bus1394/bus_target.h"
#include "platform/bus1394/irb.h"

namespace bus1394 {

enum class CompletionMode {
    Synchronous,  // completed inside IofCallDriver
    Asynchronous, // pending, completed on the bus thread as soon as it gets to it
    Delayed,      // pending, completed on the bus thread after the configured delay (virtual time)
    Never,        // pending until cancelled
};

// One request as the bus saw it, for tests.
struct RequestRecord {
    size_t node;
    ULONG function;
    USHORT offsetHigh; // asynchronous read and write only
    ULONG offsetLow;
    ULONG bytes;
    ULONG generation;
};

// Host controller facts reported by the host information requests.
struct HostFacts {
    ULONG hostCapabilities = 0x00000004; // supports stripping of the isochronous header quadlet
    ULONG maxAsyncReadRequest = 2048;
    ULONG maxAsyncWriteRequest = 2048;
    ULONG hostDmaCapabilities = 0;
    ULONGLONG maxDmaBufferSize = 16 * 1024 * 1024;
};

class Bus {
public:
    Bus();
    ~Bus();
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    // Plugs a node in; the returned device object is the one drivers send IRBs to.
    PDEVICE_OBJECT AddNode(BusTarget& target);
    size_t NodeCount() const;
    PDEVICE_OBJECT NodeDevice(size_t node) const;

    ULONG Generation() const;
    // Advances the generation and calls every registered reset routine at dispatch level.
    void Reset();

    void SetCompletionMode(CompletionMode mode, std::chrono::milliseconds delay = {});
    // The next `count` requests (of `function`, when given) complete with `status` without reaching
    // the node.
    void InjectStatus(NTSTATUS status, int count = 1, std::optional<ULONG> function = {});
    HostFacts& Host() { return host_; }

    // Called for every request as it arrives, before it is answered, outside the bus's lock.
    void OnRequest(std::function<void(const RequestRecord&)> observer);

    std::vector<RequestRecord> Log() const;
    void ClearLog();
    size_t PendingCount() const;
    size_t ResetRegistrations(size_t node) const;

private:
    struct Node;
    struct Pending {
        PIRP irp;
        Node* node;
        LONGLONG due;                     // virtual time; max for never
        std::optional<NTSTATUS> injected; // the status to answer with instead of executing
    };
    struct Injection {
        NTSTATUS status;
        int remaining;
        std::optional<ULONG> function;
    };

    static NTSTATUS Dispatch(PDEVICE_OBJECT device, PIRP irp);
    static void CancelPending(PDEVICE_OBJECT device, PIRP irp);
    NTSTATUS Submit(Node& node, PIRP irp);
    NTSTATUS Answer(Node& node, PIRP irp, std::optional<NTSTATUS> injected);
    NTSTATUS Execute(Node& node, IRB& irb);
    NTSTATUS ExecuteAsyncTransfer(Node& node, IRB& irb, bool write);
    NTSTATUS ExecuteConfigurationInfo(Node& node, IRB& irb);
    NTSTATUS ExecuteResetNotification(Node& node, IRB& irb);
    std::optional<NTSTATUS> TakeInjection(ULONG function);
    void BusThread();
    void WaitForWork(std::unique_lock<std::mutex>& guard, LONGLONG now);

    DRIVER_OBJECT driver_{};
    HostFacts host_;
    std::vector<std::unique_ptr<Node>> nodes_;

    mutable std::mutex lock_; // guards everything below
    std::condition_variable wake_;
    ULONG generation_ = 1;
    CompletionMode mode_ = CompletionMode::Synchronous;
    std::chrono::milliseconds delay_{0};
    std::deque<Injection> injections_;
    std::vector<RequestRecord> log_;
    std::function<void(const RequestRecord&)> observer_;
    std::list<Pending> pending_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace bus1394
