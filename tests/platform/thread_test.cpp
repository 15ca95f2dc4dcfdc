// System threads and work items: where their routines run, how their objects end, and that none of
// their pool blocks outlives them.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/kernel/kernel.h"

namespace {

// What a system thread's routine saw, and how it should end.
struct ThreadRun {
    // Threads that should end through PsTerminateSystemThread set this before the thread starts.
    bool terminate = false; // end through PsTerminateSystemThread instead of returning
    // Starts at a level no passive routine reports, so a routine that never ran cannot pass the
    // PASSIVE_LEVEL check.
    KIRQL irql = HIGH_LEVEL_UNSEEN;
    PKTHREAD self = nullptr;
    bool reachedAfterTerminate = false;
    static constexpr KIRQL HIGH_LEVEL_UNSEEN = 31;
};

void ThreadRoutine(PVOID context) {
    auto* run = static_cast<ThreadRun*>(context);
    run->irql = KeGetCurrentIrql();
    run->self = KeGetCurrentThread();
    if (run->terminate) {
        PsTerminateSystemThread(STATUS_SUCCESS);
        // Set only if PsTerminateSystemThread returned to its caller; the test expects it to stay
        // false.
        run->reachedAfterTerminate = true;
    }
}

TEST(SystemThread, ItsObjectIsSignalledWhenItEndsAndReturnsToPool) {
    // Both ways a system thread can end must signal its object and free its pool block.
    for (bool terminate : {false, true}) {
        SCOPED_TRACE(terminate ? "PsTerminateSystemThread" : "return");
        ThreadRun run;
        run.terminate = terminate;
        OBJECT_ATTRIBUTES attributes;
        InitializeObjectAttributes(&attributes, nullptr, OBJ_KERNEL_HANDLE, nullptr, nullptr);
        HANDLE handle = nullptr;
        ASSERT_EQ(PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, &attributes, nullptr, nullptr,
                                       ThreadRoutine, &run),
                  STATUS_SUCCESS);
        PVOID object = nullptr;
        // The reference is taken before the handle is closed, so the thread object stays valid for
        // the wait and the checks after it.
        ASSERT_EQ(ObReferenceObjectByHandle(handle, SYNCHRONIZE, *PsThreadType, KernelMode, &object, nullptr),
                  STATUS_SUCCESS);
        // Closing the handle at once shows that the referenced object alone is enough to wait on
        // the thread.
        EXPECT_EQ(ZwClose(handle), STATUS_SUCCESS);
        // No timeout: this returns only once the thread has ended and its object is signalled.
        EXPECT_EQ(KeWaitForSingleObject(object, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);

        EXPECT_EQ(run.irql, PASSIVE_LEVEL);
        EXPECT_EQ(run.self, object) << "inside a system thread the current thread is its object";
        EXPECT_FALSE(run.reachedAfterTerminate);
        EXPECT_NE(KeGetCurrentThread(), object);
        // After the thread ends, our reference is the only thing keeping its object's block;
        // dereferencing must free it.
        EXPECT_EQ(pool::Outstanding(kThreadObjectTag).blocks, 1u) << "held by our reference";
        ObDereferenceObject(object);
        EXPECT_EQ(pool::Outstanding(kThreadObjectTag).blocks, 0u);
    }
}

TEST(SystemThread, ReportsClosedHandlesAndAnEmptyPool) {
    PVOID object = nullptr;
    // A handle value this test never obtained, used for both the close and the reference.
    EXPECT_EQ(ZwClose(reinterpret_cast<HANDLE>(0x7FF0)), STATUS_INVALID_HANDLE);
    EXPECT_EQ(ObReferenceObjectByHandle(reinterpret_cast<HANDLE>(0x7FF0), SYNCHRONIZE, nullptr, KernelMode,
                                        &object, nullptr),
              STATUS_INVALID_HANDLE);

    // The next thread-object allocation fails, so creation must report
    // STATUS_INSUFFICIENT_RESOURCES, never start the routine and leave no block of that tag
    // behind.
    pool::FailNthAllocationWithTag(kThreadObjectTag, 1);
    HANDLE handle = nullptr;
    ThreadRun run;
    EXPECT_EQ(
        PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, ThreadRoutine, &run),
        STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(run.self, nullptr) << "nothing ran";
    EXPECT_EQ(pool::Outstanding(kThreadObjectTag).blocks, 0u);
}

TEST(SystemThreadDeath, TerminatingAThreadTheKernelDidNotStartIsABugCheck) {
    // The threadsafe style runs the statement in a freshly started child process, which the worker
    // threads the kernel keeps make necessary.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The calling thread is the test's own thread, not one PsCreateSystemThread started.
    EXPECT_DEATH(PsTerminateSystemThread(STATUS_SUCCESS), "INVALID_PARAMETER");
}

// What a work item's routine saw.
struct WorkRun {
    PIO_WORKITEM item = nullptr;
    PDEVICE_OBJECT device = nullptr;
    // Same never-reported starting level as ThreadRun, so a routine that did not run fails the
    // check.
    KIRQL irql = 31;
    KEVENT done;
};

void FreeingRoutine(PDEVICE_OBJECT device, PVOID context) {
    auto* run = static_cast<WorkRun*>(context);
    run->device = device;
    run->irql = KeGetCurrentIrql();
    // The item is freed inside its own routine before the event is set, so by the time the test
    // wakes, the pool must hold no work-item block.
    IoFreeWorkItem(run->item);
    KeSetEvent(&run->done, IO_NO_INCREMENT, FALSE);
}

TEST(WorkItem, QueuedAtDispatchLevelRunsAtPassiveLevelAndMayFreeItself) {
    DEVICE_OBJECT device{};
    WorkRun run;
    KeInitializeEvent(&run.done, NotificationEvent, FALSE);
    KIRQL oldIrql;
    // The item is allocated and queued at DISPATCH_LEVEL; its routine must still run at
    // PASSIVE_LEVEL.
    KeRaiseIrql(DISPATCH_LEVEL, &oldIrql);
    run.item = IoAllocateWorkItem(&device);
    ASSERT_NE(run.item, nullptr);
    IoQueueWorkItem(run.item, FreeingRoutine, DelayedWorkQueue, &run);
    KeLowerIrql(oldIrql);

    KeWaitForSingleObject(&run.done, Executive, KernelMode, FALSE, nullptr);
    EXPECT_EQ(run.device, &device);
    EXPECT_EQ(run.irql, PASSIVE_LEVEL);
    EXPECT_EQ(pool::Outstanding(kWorkItemTag).blocks, 0u);

    // Fails the next allocation of any tag, so IoAllocateWorkItem must return null.
    pool::FailNthAllocation(1);
    EXPECT_EQ(IoAllocateWorkItem(&device), nullptr);
}

void WaitForRelease(PDEVICE_OBJECT, PVOID context) {
    KeWaitForSingleObject(context, Executive, KernelMode, FALSE, nullptr);
}

TEST(WorkItemDeath, QueuingOrFreeingAQueuedItemIsABugCheck) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Keep every worker busy so that the item stays queued.
    KEVENT release;
    KeInitializeEvent(&release, NotificationEvent, FALSE);
    // This runs only inside each death child, so the parent's workers are never left waiting on
    // release, which is never set.
    auto queueBlocked = [&] {
        PIO_WORKITEM item = nullptr;
        // Eight items, each waiting on release; the statements below rely on the last one still
        // being queued when they use it.
        for (int i = 0; i < 8; ++i) {
            item = IoAllocateWorkItem(nullptr);
            IoQueueWorkItem(item, WaitForRelease, CriticalWorkQueue, &release);
        }
        return item;
    };
    EXPECT_DEATH(
        {
            PIO_WORKITEM item = queueBlocked();
            IoQueueWorkItem(item, WaitForRelease, CriticalWorkQueue, &release);
        },
        "WORKER_INVALID");
    EXPECT_DEATH(IoFreeWorkItem(queueBlocked()), "WORKER_INVALID");
}

} // namespace
