// Pool memory with per-tag accounting. Tests read the accounting to prove that a shutdown
// returned everything, and can make the Nth allocation of one thread or of one tag fail to reach
// every failure path, without a fault meant for one test ever being taken by another thread.
#pragma once

#include <cstddef>
#include <map>

#include "platform/kernel/nt_types.h"

enum POOL_TYPE { NonPagedPool = 0, PagedPool = 1 };

// A pool tag from its four characters as they read in a debugger ("Zcam").
constexpr ULONG PoolTag(const char (&text)[5]) {
    return ULONG(UCHAR(text[0])) | ULONG(UCHAR(text[1])) << 8 | ULONG(UCHAR(text[2])) << 16 |
           ULONG(UCHAR(text[3])) << 24;
}

PVOID ExAllocatePoolWithTag(POOL_TYPE type, size_t bytes, ULONG tag);
void ExFreePoolWithTag(PVOID block, ULONG tag);
void ExFreePool(PVOID block);

namespace pool {

// Live allocations of one tag: how many blocks and how many bytes.
struct TagUsage {
    size_t blocks = 0;
    size_t bytes = 0;
};

TagUsage Outstanding(ULONG tag);
size_t OutstandingBlocks();                   // all tags together
std::map<ULONG, TagUsage> OutstandingByTag(); // only tags with live blocks
size_t AllocationCount();                     // allocations attempted since start

// Makes the calling thread's nth allocation from now fail (1 = the next one); only that thread's
// allocations count. 0 switches the thread's fault off.
void FailNthAllocation(size_t n);
// Makes the nth allocation of `tag` from now fail, on whichever thread makes it; only allocations
// of that tag count. 0 switches the tag's fault off.
void FailNthAllocationWithTag(ULONG tag, size_t n);
// Switches off every pending fault, of every thread and every tag.
void ClearAllocationFaults();

} // namespace pool
