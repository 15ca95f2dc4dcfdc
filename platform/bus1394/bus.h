// The IEEE 1394 bus driver stand-in: one device object per node, a generation count that bus resets
// advance, asynchronous transactions routed to the node's address space, the isochronous host
// controller, and switches — scoped to a node, a request type or both — that make requests complete
// synchronously, on a bus thread, late, never, when the test releases them, or with an injected
// status. Nodes can be unplugged and plugged in again; each change resets the bus.
#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "platform/bus1394/bus_target.h"
#include "platform/bus1394/host_controller.h"
#include "platform/bus1394/irb.h"
#include "platform/bus1394/request_log.h"
#include "platform/bus1394/request_policy.h"
#include "platform/kernel/clock.h"

namespace bus1394 {

// What a request to an unplugged node's device object gets.
inline constexpr NTSTATUS STATUS_NODE_GONE = STATUS_NO_SUCH_DEVICE;

class Bus {
public:
    Bus();
    ~Bus(); // Shutdown
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    // Nodes. AddNode: a node present from the start; the returned device object is the one drivers
    // send IRBs to. Plug: a node arriving later (added, then the bus resets). Unplug and Replug take
    // a node off the bus and put it back (same device object), each with a reset.
    PDEVICE_OBJECT AddNode(BusTarget& target);
    PDEVICE_OBJECT Plug(BusTarget& target);
    void Unplug(size_t node);
    void Replug(size_t node);
    size_t NodeCount() const;
    PDEVICE_OBJECT NodeDevice(size_t node) const;
    bool IsPlugged(size_t node) const;

    ULONG Generation() const;
    // Advances the generation, takes back isochronous channels and bandwidth, silences the cycles of
    // the reset, tells every node, and calls every registered reset routine at dispatch level.
    void Reset();

    // How requests are answered; `filter` scopes the rule to a node, a request type or both.
    void SetCompletionMode(CompletionMode mode, std::chrono::milliseconds delay = {},
                           RequestFilter filter = {});
    // The next `count` requests `filter` selects complete with `status` without reaching the node.
    void InjectStatus(NTSTATUS status, int count = 1, RequestFilter filter = {});
    // Held requests: completes the oldest one (not being cancelled) on the calling thread, at
    // dispatch level as the bus's completion context is; false when none is held.
    bool ReleaseHeld();
    size_t HeldCount() const;
    size_t PendingCount() const;
    size_t CancelCount() const; // cancel routines the bus has run (ignored cancels included)

    HostFacts& Host() { return host_; }
    HostController& Isoch() { return isoch_; }

    // Called for every request as it arrives, before it is answered, outside the bus's lock.
    void OnRequest(std::function<void(const RequestRecord&)> observer);
    std::vector<RequestRecord> Log() const;      // the most recent requests, oldest first
    uint64_t RequestCount(ULONG function) const; // since the last ClearLog, however many
    void ClearLog();
    size_t ResetRegistrations(size_t node) const;

    // Stops the cycle clock, completes what is pending (cancelled, when not yet due) and stops the
    // bus thread, then takes every node off the bus. Nodes may be destroyed afterwards.
    void Shutdown();

private:
    struct Node;
    struct Registration {
        PBUS_BUS_RESET_NOTIFICATION routine;
        PVOID context;
        int callsInFlight = 0;  // reset routine calls under way
        bool withdrawn = false; // being deregistered: never called again
    };
    struct Pending {
        PIRP irp;
        Node* node;
        LONGLONG due;                     // virtual time; kNever for never and held
        std::optional<NTSTATUS> injected; // the status to answer with instead of executing
        bool held;
        bool ignoresCancel;
    };

    static NTSTATUS Dispatch(PDEVICE_OBJECT device, PIRP irp);
    static void CancelPending(PDEVICE_OBJECT device, PIRP irp);
    NTSTATUS Submit(Node& node, PIRP irp);
    RequestRecord RecordOf(const Node& node, const IRB& irb) const;
    NTSTATUS Answer(Node& node, PIRP irp, std::optional<NTSTATUS> injected);
    NTSTATUS Execute(Node& node, IRB& irb);
    NTSTATUS ExecuteAsyncTransfer(Node& node, IRB& irb, bool write);
    NTSTATUS ExecuteConfigurationInfo(Node& node, IRB& irb);
    NTSTATUS ExecuteHostInformation(IRB& irb);
    NTSTATUS ExecuteResetNotification(Node& node, IRB& irb);
    void Deregister(Node& node, PVOID context, std::unique_lock<std::mutex>& guard);
    static bool Claim(PIRP irp);
    static void CompleteAtDispatchLevel(PIRP irp, NTSTATUS status);
    void BusThread();
    void WaitForWork(std::unique_lock<std::mutex>& guard);
    void SetPlugged(size_t node, bool plugged);

    DRIVER_OBJECT driver_{};
    HostFacts host_;
    HostController isoch_{host_};

    mutable std::mutex lock_;      // guards everything below
    std::condition_variable wake_; // pending requests, reset routine calls, shutdown
    std::vector<std::unique_ptr<Node>> nodes_;
    ULONG generation_ = 1;
    RequestPolicy policy_;
    RequestLog log_;
    std::function<void(const RequestRecord&)> observer_;
    std::list<Pending> pending_;
    size_t cancels_ = 0;
    std::multiset<std::thread::id> resetCallers_; // threads calling reset routines right now
    bool stopping_ = false;
    kclock::Subscription clockChanges_;
    std::thread thread_;
};

} // namespace bus1394
