// The bus's request side: which rule answers a request, the bounded log, reset routines (called at
// dispatch level, never after deregistration, even when deregistered during a call).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/kit/bus_test_support.h"

namespace {

using bus1394::Bus;
using bus1394::CompletionMode;
using bustest::Call;

TEST(RequestPolicy, MostSpecificRuleAnswers) {
    bus1394::RequestPolicy policy;
    using namespace std::chrono_literals;
    // Three rules are set up: one by request type, one by node, and one by both.
    policy.SetMode(CompletionMode::Asynchronous, 0ms, {.function = REQUEST_ASYNC_READ});
    policy.SetMode(CompletionMode::Never, 0ms, {.node = 1});
    policy.SetMode(CompletionMode::Delayed, 7ms, {.node = 1, .function = REQUEST_ASYNC_READ});
    struct Case {
        size_t node;
        ULONG function;
        CompletionMode expected;
    } cases[] = {
        {0, REQUEST_ASYNC_WRITE, CompletionMode::Synchronous}, // no rule
        {0, REQUEST_ASYNC_READ, CompletionMode::Asynchronous}, // by request type
        {1, REQUEST_ASYNC_WRITE, CompletionMode::Never},       // by node
        {1, REQUEST_ASYNC_READ, CompletionMode::Delayed},      // by both
    };
    // Node 1 with a read matches all three rules, and the rule naming both fields wins.
    for (const Case& c : cases)
        EXPECT_EQ(policy.ModeFor(c.node, c.function).mode, c.expected) << c.node << "/" << c.function;
    // 7 ms reads back as 70'000, which is 10'000 units per millisecond, or 100-nanosecond ticks.
    EXPECT_EQ(policy.ModeFor(1, REQUEST_ASYNC_READ).delay, 70'000);

    // The count of 2 is spent only by node-1 requests, of any function. The node-0 request below
    // leaves it untouched.
    policy.Inject(STATUS_DEVICE_BUSY, 2, {.node = 1});
    EXPECT_FALSE(policy.TakeInjection(0, REQUEST_ASYNC_READ).has_value()) << "meant for node 1";
    EXPECT_EQ(policy.TakeInjection(1, REQUEST_ASYNC_READ), STATUS_DEVICE_BUSY);
    EXPECT_EQ(policy.TakeInjection(1, REQUEST_ASYNC_WRITE), STATUS_DEVICE_BUSY);
    EXPECT_FALSE(policy.TakeInjection(1, REQUEST_ASYNC_READ).has_value()) << "used up";
}

IRB GenerationQuery() {
    IRB irb{};
    irb.FunctionNumber = REQUEST_GET_GENERATION_COUNT;
    return irb;
}

TEST(RequestLog, KeepsTheLatestAndCountsEveryRequest) {
    bustest::FrameTalker node(0, 1, 4, 8);
    Bus bus;
    PDEVICE_OBJECT device = bus.AddNode(node);
    // 5000 requests exceed the log's bound, so the oldest entries are dropped.
    constexpr int kRequests = 5000;
    for (int i = 0; i < kRequests; ++i) {
        IRB irb = GenerationQuery();
        ASSERT_EQ(Call(device, irb), STATUS_SUCCESS);
    }
    IRB last{};
    last.FunctionNumber = REQUEST_GET_SPEED_BETWEEN_DEVICES;
    // The bus may write the speed here. Only the log entry of this request is checked.
    ULONG speed;
    last.u.GetMaxSpeedBetweenDevices.fulSpeed = &speed;
    Call(device, last);
    auto log = bus.Log();
    EXPECT_EQ(log.size(), 4096u) << "bounded";
    EXPECT_EQ(log.back().function, ULONG(REQUEST_GET_SPEED_BETWEEN_DEVICES)) << "the newest last";
    // The count covers all 5000 requests, not only those still in the log.
    EXPECT_EQ(bus.RequestCount(REQUEST_GET_GENERATION_COUNT), uint64_t(kRequests));
    bus.ClearLog();
    EXPECT_TRUE(bus.Log().empty());
    // ClearLog resets the per-function counts too.
    EXPECT_EQ(bus.RequestCount(REQUEST_GET_GENERATION_COUNT), 0u);
}

// A reset routine's context: where it records its calls.
struct ResetWitness {
    // The count rises only after the routine is released, so calls==2 below proves the blocked
    // call finished.
    std::atomic<int> calls{0};
    std::atomic<bool> inside{false};
    std::atomic<bool> release{true}; // while false, a call spins (at dispatch level: no waiting)
    int lastIrql = -1;               // written by the routine only
};

void ResetRoutine(PVOID context) {
    auto* witness = static_cast<ResetWitness*>(context);
    witness->lastIrql = KeGetCurrentIrql();
    witness->inside = true;
    while (!witness->release)
        std::this_thread::yield();
    ++witness->calls;
    witness->inside = false;
}

NTSTATUS SetNotification(PDEVICE_OBJECT device, ULONG flags, PVOID context,
                         PBUS_BUS_RESET_NOTIFICATION routine = ResetRoutine) {
    IRB irb{};
    irb.FunctionNumber = REQUEST_BUS_RESET_NOTIFICATION;
    irb.u.BusResetNotification.fulFlags = flags;
    irb.u.BusResetNotification.ResetRoutine = routine;
    irb.u.BusResetNotification.ResetContext = context;
    return Call(device, irb);
}

TEST(BusReset, RoutinesRunAtDispatchLevelAndNeverAfterDeregistration) {
    bustest::FrameTalker node(0, 1, 4, 8);
    Bus bus;
    PDEVICE_OBJECT device = bus.AddNode(node);
    // The context is on the heap so that deleting it ends its lifetime while the bus still runs
    // resets.
    auto* witness = new ResetWitness;
    ASSERT_EQ(SetNotification(device, REGISTER_NOTIFICATION_ROUTINE, witness), STATUS_SUCCESS);
    bus.Reset();
    EXPECT_EQ(witness->calls, 1);
    EXPECT_EQ(witness->lastIrql, DISPATCH_LEVEL);

    // A reset calls the routine; while that call runs, its owner deregisters from another thread.
    witness->release = false;
    std::thread resetter([&] { bus.Reset(); });
    while (!witness->inside)
        std::this_thread::yield();
    std::atomic<bool> deregistered{false};
    std::thread owner([&] {
        EXPECT_EQ(SetNotification(device, DEREGISTER_NOTIFICATION_ROUTINE, witness), STATUS_SUCCESS);
        deregistered = true;
    });
    // 20 ms gives the owner's deregistration time to return if it did not wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(deregistered) << "deregistration waits for the call in flight";
    witness->release = true;
    owner.join();
    resetter.join();
    EXPECT_EQ(witness->calls, 2);
    EXPECT_EQ(bus.ResetRegistrations(0), 0u);
    delete witness; // the owner frees its context once deregistered: nothing may touch it now

    // These resets must not call the deleted context's routine.
    bus.Reset();
    bus.Reset();
}

// Deregisters itself from inside its own call, which must neither deadlock nor leave it registered.
void SelfRemovingRoutine(PVOID context) {
    auto* device = static_cast<PDEVICE_OBJECT*>(context);
    // The routine passes the same routine and context it was registered with.
    SetNotification(*device, DEREGISTER_NOTIFICATION_ROUTINE, context, SelfRemovingRoutine);
}

TEST(BusReset, RoutineMayDeregisterItselfDuringItsCall) {
    bustest::FrameTalker node(0, 1, 4, 8);
    Bus bus;
    PDEVICE_OBJECT device = bus.AddNode(node);
    // device lives for the whole test, so its address remains a valid context during the reset.
    ASSERT_EQ(SetNotification(device, REGISTER_NOTIFICATION_ROUTINE, &device, SelfRemovingRoutine),
              STATUS_SUCCESS);
    bus.Reset();
    EXPECT_EQ(bus.ResetRegistrations(0), 0u);
    // A second reset shows no registration remains to be called.
    bus.Reset();
}

TEST(BusNodes, PluggingANodeResetsTheBusAndUnpluggedNodesHearNoReset) {
    bustest::FrameTalker first(0, 1, 4, 8), second(1, 1, 4, 8);
    Bus bus;
    PDEVICE_OBJECT firstDevice = bus.AddNode(first);
    ResetWitness witness;
    ASSERT_EQ(SetNotification(firstDevice, REGISTER_NOTIFICATION_ROUTINE, &witness), STATUS_SUCCESS);
    const ULONG generation = bus.Generation();
    bus.Plug(second);
    EXPECT_EQ(bus.NodeCount(), 2u);
    EXPECT_EQ(bus.Generation(), generation + 1);
    EXPECT_EQ(witness.calls, 1);
    // Unplugging changes the generation, but node 0 is off the bus and hears nothing.
    bus.Unplug(0);
    EXPECT_EQ(witness.calls, 1) << "a node off the bus is not told";
    bus.Replug(0);
    EXPECT_EQ(witness.calls, 2);
    // Plugging, unplugging and replugging each add one to the generation, three in all.
    EXPECT_EQ(bus.Generation(), generation + 3);
    // The witness is on the stack, so the routine is deregistered before it goes out of scope.
    ASSERT_EQ(SetNotification(firstDevice, DEREGISTER_NOTIFICATION_ROUTINE, &witness), STATUS_SUCCESS);
}

} // namespace
