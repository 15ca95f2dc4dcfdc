/*
 * Owner-tracking spin locks. The lock word moves by compare-exchange from 0 to the current
 * thread's object and back to 0, so one word both guards the lock and records who holds it.
 * KeAcquireSpinLock raises to dispatch level and then takes the word; KeReleaseSpinLock clears the
 * word and then lowers, so the lock is never held below dispatch level.
 */
#include "platform/kernel/spin_lock.h"

#include <atomic>
#include <thread>

#include "platform/kernel/sync.h"

void KeInitializeSpinLock(KSPIN_LOCK* lock) {
    std::atomic_ref(lock->Word).store(0, std::memory_order_release);
}

void KeAcquireSpinLockAtDpcLevel(KSPIN_LOCK* lock) {
    if (KeGetCurrentIrql() < DISPATCH_LEVEL)
        KeBugCheckEx("IRQL_NOT_GREATER_OR_EQUAL", "spin lock taken at dpc level from below it");
    const auto self = reinterpret_cast<ULONG_PTR>(KeGetCurrentThread());
    std::atomic_ref word(lock->Word);
    for (;;) {
        ULONG_PTR expected = 0;
        // On failure, expected holds the current owner, which the check below uses; a spurious
        // weak failure leaves it 0 and the loop simply retries.
        if (word.compare_exchange_weak(expected, self, std::memory_order_acquire))
            return;
        if (expected == self)
            KeBugCheckEx("SPIN_LOCK_ALREADY_OWNED", "spin lock taken again by the thread that holds it");
        std::this_thread::yield();
    }
}

void KeReleaseSpinLockFromDpcLevel(KSPIN_LOCK* lock) {
    const auto self = reinterpret_cast<ULONG_PTR>(KeGetCurrentThread());
    std::atomic_ref word(lock->Word);
    ULONG_PTR expected = self;
    // Strong rather than weak, because a spurious failure here would bug-check a legitimate
    // release.
    if (!word.compare_exchange_strong(expected, 0, std::memory_order_release))
        KeBugCheckEx("SPIN_LOCK_NOT_OWNED", "release of a spin lock the thread does not hold");
}

void KeAcquireSpinLock(KSPIN_LOCK* lock, KIRQL* oldIrql) {
    KeRaiseIrql(DISPATCH_LEVEL, oldIrql);
    KeAcquireSpinLockAtDpcLevel(lock);
}

void KeReleaseSpinLock(KSPIN_LOCK* lock, KIRQL oldIrql) {
    // Release before lowering the IRQL, the reverse of the acquire order.
    KeReleaseSpinLockFromDpcLevel(lock);
    KeLowerIrql(oldIrql);
}
