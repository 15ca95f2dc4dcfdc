// Spin locks. Taking one raises the thread to dispatch level, where waiting is a bug check.
#pragma once

#include "platform/kernel/irql.h"

struct KSPIN_LOCK {
    ULONG_PTR Word; // 0 free, 1 held; only changed atomically
};

void KeInitializeSpinLock(KSPIN_LOCK* lock);
void KeAcquireSpinLock(KSPIN_LOCK* lock, KIRQL* oldIrql);
void KeReleaseSpinLock(KSPIN_LOCK* lock, KIRQL oldIrql);
void KeAcquireSpinLockAtDpcLevel(KSPIN_LOCK* lock);
void KeReleaseSpinLockFromDpcLevel(KSPIN_LOCK* lock);
