// Lookaside lists: fixed-size blocks from non-paged pool for a driver's frequent allocations, with
// a small cache of freed blocks so that most allocations skip the pool. Usable at or below dispatch
// level. Blocks that reach the pool carry the list's tag, so pool accounting and tag-scoped fault
// injection see them; a block served from the cache is not a pool allocation.
#pragma once

#include "platform/kernel/pool.h"
#include "platform/kernel/spin_lock.h"

using PALLOCATE_FUNCTION = PVOID (*)(POOL_TYPE type, size_t bytes, ULONG tag);
using PFREE_FUNCTION = void (*)(PVOID block);

// Cache depth when the caller passes 0.
inline constexpr USHORT kDefaultLookasideDepth = 4;

struct NPAGED_LOOKASIDE_LIST {
    // Freed blocks kept for reuse, linked through their first bytes; guarded by Lock.
    KSPIN_LOCK Lock;
    PVOID FreeBlocks;
    USHORT CachedBlocks;

    // Fixed at initialisation.
    USHORT Depth; // most blocks cached
    ULONG Size;   // bytes of every block
    ULONG Tag;
    PALLOCATE_FUNCTION Allocate; // pool when null
    PFREE_FUNCTION Free;         // pool when null
};
using PNPAGED_LOOKASIDE_LIST = NPAGED_LOOKASIDE_LIST*;

void ExInitializeNPagedLookasideList(PNPAGED_LOOKASIDE_LIST list, PALLOCATE_FUNCTION allocate,
                                     PFREE_FUNCTION free, ULONG flags, size_t size, ULONG tag, USHORT depth);
// A block of the list's size, or null when the pool has none.
PVOID ExAllocateFromNPagedLookasideList(PNPAGED_LOOKASIDE_LIST list);
void ExFreeToNPagedLookasideList(PNPAGED_LOOKASIDE_LIST list, PVOID block);
// Returns the cached blocks to pool; every block taken must have been freed to the list first.
void ExDeleteNPagedLookasideList(PNPAGED_LOOKASIDE_LIST list);
