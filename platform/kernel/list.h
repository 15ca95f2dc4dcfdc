// Doubly linked lists threaded through the records they hold, as the kernel keeps them, and their
// interlocked forms guarded by a spin lock. Every link change checks that the neighbours still point
// back at the entry: a corrupt list is a bug check at the first touch, not a wild write later.
#pragma once

#include <cstddef>

#include "platform/kernel/spin_lock.h"

struct LIST_ENTRY {
    LIST_ENTRY* Flink; // next entry, or the head
    LIST_ENTRY* Blink; // previous entry, or the head
};
using PLIST_ENTRY = LIST_ENTRY*;

namespace klist {
inline void CheckLinks(const LIST_ENTRY* entry) {
    if (entry->Flink->Blink != entry || entry->Blink->Flink != entry)
        KeBugCheckEx("KERNEL_SECURITY_CHECK_FAILURE", "corrupt list entry");
}
} // namespace klist

inline void InitializeListHead(PLIST_ENTRY head) {
    head->Flink = head;
    head->Blink = head;
}

inline bool IsListEmpty(const LIST_ENTRY* head) {
    return head->Flink == head;
}

// Unlinks `entry`; TRUE when its list became empty.
inline BOOLEAN RemoveEntryList(PLIST_ENTRY entry) {
    klist::CheckLinks(entry);
    PLIST_ENTRY next = entry->Flink;
    PLIST_ENTRY previous = entry->Blink;
    previous->Flink = next;
    next->Blink = previous;
    return next == previous;
}

// The first (last) entry, unlinked. On an empty list this returns the head itself, so callers test
// IsListEmpty first.
inline PLIST_ENTRY RemoveHeadList(PLIST_ENTRY head) {
    PLIST_ENTRY entry = head->Flink;
    RemoveEntryList(entry);
    return entry;
}

inline PLIST_ENTRY RemoveTailList(PLIST_ENTRY head) {
    PLIST_ENTRY entry = head->Blink;
    RemoveEntryList(entry);
    return entry;
}

inline void InsertHeadList(PLIST_ENTRY head, PLIST_ENTRY entry) {
    klist::CheckLinks(head);
    PLIST_ENTRY first = head->Flink;
    entry->Flink = first;
    entry->Blink = head;
    first->Blink = entry;
    head->Flink = entry;
}

inline void InsertTailList(PLIST_ENTRY head, PLIST_ENTRY entry) {
    klist::CheckLinks(head);
    PLIST_ENTRY last = head->Blink;
    entry->Flink = head;
    entry->Blink = last;
    last->Flink = entry;
    head->Blink = entry;
}

// The record that holds `field`, from the field's address and the member it is:
// CONTAINING_RECORD(entry, &IO_WORKITEM::ListEntry).
namespace klist {
template <typename Record, typename Field> std::ptrdiff_t OffsetOf(Field Record::*member) {
    alignas(Record) static constexpr unsigned char probe[sizeof(Record)] = {};
    const auto* record = reinterpret_cast<const Record*>(probe);
    return reinterpret_cast<const unsigned char*>(&(record->*member)) - probe;
}
} // namespace klist

template <typename Record, typename Field> Record* CONTAINING_RECORD(Field* address, Field Record::*member) {
    return reinterpret_cast<Record*>(reinterpret_cast<unsigned char*>(address) - klist::OffsetOf(member));
}

template <typename Record, typename Field>
const Record* CONTAINING_RECORD(const Field* address, Field Record::*member) {
    return reinterpret_cast<const Record*>(reinterpret_cast<const unsigned char*>(address) -
                                           klist::OffsetOf(member));
}

// Interlocked forms: the list is guarded by `lock`, taken at dispatch level; callable at or below
// dispatch level. The inserts return the entry that was first before the call, or null when the
// list was empty; the remove returns null on an empty list.
PLIST_ENTRY ExInterlockedInsertHeadList(PLIST_ENTRY head, PLIST_ENTRY entry, KSPIN_LOCK* lock);
PLIST_ENTRY ExInterlockedInsertTailList(PLIST_ENTRY head, PLIST_ENTRY entry, KSPIN_LOCK* lock);
PLIST_ENTRY ExInterlockedRemoveHeadList(PLIST_ENTRY head, KSPIN_LOCK* lock);
