#include "platform/kernel/spin_lock.h"

#include <atomic>
#include <thread>

void KeInitializeSpinLock(KSPIN_LOCK* lock) {
    std::atomic_ref(lock->Word).store(0, std::memory_order_release);
}

void KeAcquireSpinLockAtDpcLevel(KSPIN_LOCK* lock) {
    if (KeGetCurrentIrql() < DISPATCH_LEVEL)
        KeBugCheckEx("IRQL_NOT_GREATER_OR_EQUAL", "spin lock taken at dpc level from below it");
    std::atomic_ref word(lock->Word);
    for (;;) {
        ULONG_PTR expected = 0;
        if (word.compare_exchange_weak(expected, 1, std::memory_order_acquire))
            return;
        std::this_thread::yield();
    }
}

void KeReleaseSpinLockFromDpcLevel(KSPIN_LOCK* lock) {
    std::atomic_ref word(lock->Word);
    if (word.exchange(0, std::memory_order_release) != 1)
        KeBugCheckEx("SPIN_LOCK_NOT_OWNED", "release of a spin lock that is not held");
}

void KeAcquireSpinLock(KSPIN_LOCK* lock, KIRQL* oldIrql) {
    KeRaiseIrql(DISPATCH_LEVEL, oldIrql);
    KeAcquireSpinLockAtDpcLevel(lock);
}

void KeReleaseSpinLock(KSPIN_LOCK* lock, KIRQL oldIrql) {
    KeReleaseSpinLockFromDpcLevel(lock);
    KeLowerIrql(oldIrql);
}
