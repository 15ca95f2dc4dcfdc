/*
 * Lookaside lists keep a singly linked cache of freed blocks, linked through each block's first
 * bytes, capped at Depth. Allocation pops from the cache under the lock and falls back to the
 * allocate callback or tagged pool; freeing pushes onto the cache until it is full, then releases
 * the block.
 */
#include "platform/kernel/lookaside.h"

#include <algorithm>

namespace {

// A cached block's first bytes link it to the next cached block.
struct CachedBlock {
    CachedBlock* next;
};

void ReturnToPool(PNPAGED_LOOKASIDE_LIST list, PVOID block) {
    if (list->Free)
        list->Free(block);
    else
        ExFreePoolWithTag(block, list->Tag);
}

} // namespace

void ExInitializeNPagedLookasideList(PNPAGED_LOOKASIDE_LIST list, PALLOCATE_FUNCTION allocate,
                                     PFREE_FUNCTION free, ULONG, size_t size, ULONG tag, USHORT depth) {
    KeInitializeSpinLock(&list->Lock);
    list->FreeBlocks = nullptr;
    list->CachedBlocks = 0;
    // Zero selects the default depth of 4.
    list->Depth = depth == 0 ? kDefaultLookasideDepth : depth;
    // A cached block must hold its link.
    list->Size = ULONG(std::max(size, sizeof(CachedBlock)));
    list->Tag = tag;
    list->Allocate = allocate;
    list->Free = free;
}

PVOID ExAllocateFromNPagedLookasideList(PNPAGED_LOOKASIDE_LIST list) {
    KIRQL oldIrql;
    KeAcquireSpinLock(&list->Lock, &oldIrql);
    auto* cached = static_cast<CachedBlock*>(list->FreeBlocks);
    if (cached) {
        list->FreeBlocks = cached->next;
        --list->CachedBlocks;
    }
    KeReleaseSpinLock(&list->Lock, oldIrql);
    if (cached)
        return cached;
    // The pool call runs after the lock is released; null here means the pool had no block.
    return list->Allocate ? list->Allocate(NonPagedPool, list->Size, list->Tag)
                          : ExAllocatePoolWithTag(NonPagedPool, list->Size, list->Tag);
}

void ExFreeToNPagedLookasideList(PNPAGED_LOOKASIDE_LIST list, PVOID block) {
    KIRQL oldIrql;
    KeAcquireSpinLock(&list->Lock, &oldIrql);
    const bool keep = list->CachedBlocks < list->Depth;
    if (keep) {
        auto* cached = static_cast<CachedBlock*>(block);
        cached->next = static_cast<CachedBlock*>(list->FreeBlocks);
        list->FreeBlocks = cached;
        ++list->CachedBlocks;
    }
    KeReleaseSpinLock(&list->Lock, oldIrql);
    if (!keep)
        ReturnToPool(list, block);
}

void ExDeleteNPagedLookasideList(PNPAGED_LOOKASIDE_LIST list) {
    KIRQL oldIrql;
    KeAcquireSpinLock(&list->Lock, &oldIrql);
    // The chain is detached under the lock and walked after release, so the free callbacks never
    // run with it held.
    auto* cached = static_cast<CachedBlock*>(list->FreeBlocks);
    list->FreeBlocks = nullptr;
    list->CachedBlocks = 0;
    KeReleaseSpinLock(&list->Lock, oldIrql);
    while (cached) {
        CachedBlock* next = cached->next;
        ReturnToPool(list, cached);
        cached = next;
    }
}
