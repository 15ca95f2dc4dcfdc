// Pool memory with per-tag accounting. Tests read the accounting to prove that a shutdown
// returned everything, and can make the Nth allocation fail to reach every failure path.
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

// Makes the nth allocation from now fail (1 = the next one); 0 switches failing off.
void FailNthAllocation(size_t n);

} // namespace pool
