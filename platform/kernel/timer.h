// Deferred procedure calls and kernel timers.
//
// A DPC runs its routine at DISPATCH_LEVEL on the kernel's DPC thread, one at a time, in the order
// the DPCs were queued. A timer is a dispatcher object: at expiry it is signalled and its DPC, if it
// has one, is queued. Timers run on the virtual clock: on a frozen clock the step that reaches a
// timer's due time expires it before kclock::Advance returns (as the clock interrupt would), so a
// test that steps the clock and then calls KeFlushQueuedDpcs has seen every DPC the step caused.
//
// The rule a driver relies on to free a timer and its DPC: a timer cancelled before its expiry
// never queues its DPC, and after KeCancelTimer and KeFlushQueuedDpcs the DPC is neither queued
// nor running.
#pragma once

#include "platform/kernel/list.h"
#include "platform/kernel/sync.h"

struct KDPC;
using PKDPC = KDPC*;
// Called at DISPATCH_LEVEL on the DPC thread.
using PKDEFERRED_ROUTINE = void (*)(PKDPC dpc, PVOID deferredContext, PVOID systemArgument1,
                                    PVOID systemArgument2);

struct KDPC {
    // Queue state, guarded by the DPC queue's lock.
    LIST_ENTRY DpcListEntry;
    ULONGLONG QueueSerial; // order of insertion while queued; 0 when not queued
    PVOID SystemArgument1;
    PVOID SystemArgument2;

    // Fixed by KeInitializeDpc.
    PKDEFERRED_ROUTINE DeferredRoutine;
    PVOID DeferredContext;
};

void KeInitializeDpc(PKDPC dpc, PKDEFERRED_ROUTINE routine, PVOID context);
// Queues the DPC with its two arguments; FALSE (and nothing changes) when it is already queued.
// Callable at any level.
BOOLEAN KeInsertQueueDpc(PKDPC dpc, PVOID systemArgument1, PVOID systemArgument2);
// Takes a queued DPC off the queue; FALSE when it was not queued (it may be running).
BOOLEAN KeRemoveQueueDpc(PKDPC dpc);
// Returns once every DPC queued before the call has run and none of them is running. Passive level.
void KeFlushQueuedDpcs();

enum TIMER_TYPE { NotificationTimer = 0, SynchronizationTimer = 1 };

struct KTIMER {
    DISPATCHER_HEADER Header; // signalled at expiry; a synchronisation timer releases one waiter

    // Arming, guarded by the timer queue's lock.
    LIST_ENTRY TimerListEntry; // in the queue of armed timers, earliest due first
    LONGLONG DueTime;          // virtual deadline on the kclock::Now scale
    PKDPC Dpc;                 // queued at expiry, or null
    BOOLEAN Inserted;          // armed
};
using PKTIMER = KTIMER*;

void KeInitializeTimer(PKTIMER timer); // a notification timer
void KeInitializeTimerEx(PKTIMER timer, TIMER_TYPE type);
// Arms the timer for `dueTime` (negative: relative 100 ns units; positive: absolute system time)
// and clears its signal; re-arming an armed timer restarts it. A due time already past expires it at
// once. TRUE when the timer was armed before the call. At or below dispatch level.
BOOLEAN KeSetTimer(PKTIMER timer, LARGE_INTEGER dueTime, PKDPC dpc);
// Disarms the timer; TRUE when it was armed. Its signal state is left as it is.
BOOLEAN KeCancelTimer(PKTIMER timer);
BOOLEAN KeReadStateTimer(PKTIMER timer);
