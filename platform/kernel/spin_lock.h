// Spin locks. Taking one raises the thread to dispatch level, where waiting is a bug check. The lock
// word holds the owner, so taking a lock twice on one thread (a certain deadlock) and releasing a
// lock the thread does not hold are bug checks.
#pragma once

#include "platform/kernel/irql.h"

struct KSPIN_LOCK {
    ULONG_PTR Word; // 0 free, else the owning thread's object; only changed atomically
};

void KeInitializeSpinLock(KSPIN_LOCK* lock);
void KeAcquireSpinLock(KSPIN_LOCK* lock, KIRQL* oldIrql);
void KeReleaseSpinLock(KSPIN_LOCK* lock, KIRQL oldIrql);
void KeAcquireSpinLockAtDpcLevel(KSPIN_LOCK* lock);
void KeReleaseSpinLockFromDpcLevel(KSPIN_LOCK* lock);
