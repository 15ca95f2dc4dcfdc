/*
 * Wraps the plain list operations so each runs with the caller's spin lock held, through
 * UnderLock. The inserts report the entry that was first before the change, so a null result tells
 * the caller the list was empty until now.
 */
#include "platform/kernel/list.h"

namespace {

// Runs `change` on the list with its lock held; returns what it returns.
template <typename Change> PLIST_ENTRY UnderLock(KSPIN_LOCK* lock, Change change) {
    KIRQL oldIrql;
    KeAcquireSpinLock(lock, &oldIrql);
    PLIST_ENTRY result = change();
    KeReleaseSpinLock(lock, oldIrql);
    return result;
}

} // namespace

PLIST_ENTRY ExInterlockedInsertHeadList(PLIST_ENTRY head, PLIST_ENTRY entry, KSPIN_LOCK* lock) {
    return UnderLock(lock, [&] {
        // Read before inserting; afterwards the list is never empty.
        PLIST_ENTRY first = IsListEmpty(head) ? nullptr : head->Flink;
        InsertHeadList(head, entry);
        return first;
    });
}

PLIST_ENTRY ExInterlockedInsertTailList(PLIST_ENTRY head, PLIST_ENTRY entry, KSPIN_LOCK* lock) {
    return UnderLock(lock, [&] {
        PLIST_ENTRY first = IsListEmpty(head) ? nullptr : head->Flink;
        InsertTailList(head, entry);
        return first;
    });
}

PLIST_ENTRY ExInterlockedRemoveHeadList(PLIST_ENTRY head, KSPIN_LOCK* lock) {
    return UnderLock(lock, [&] { return IsListEmpty(head) ? nullptr : RemoveHeadList(head); });
}
