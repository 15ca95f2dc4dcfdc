// The driver's lists are {items, count, capacity} arrays. When full, the capacity becomes
// (count + 1 rounded down to even) + 2: a new block is allocated, the elements copied and the old
// block freed.
#pragma once

#include <cstring>

#include "platform/kernel/pool.h"

// Makes room for one more element. False (the array unchanged) when the pool is exhausted.
template <typename T>
bool MakeRoomForOne(T*& items, ULONG count, ULONG& capacity, POOL_TYPE pool, ULONG tag) {
    if (count < capacity)
        return true;
    const ULONG grown = ((count + 1) & ~ULONG(1)) + 2;
    auto* block = static_cast<T*>(ExAllocatePoolWithTag(pool, sizeof(T) * grown, tag));
    if (!block)
        return false;
    if (items) {
        std::memcpy(static_cast<void*>(block), items, sizeof(T) * count);
        ExFreePoolWithTag(items, tag);
    }
    items = block;
    capacity = grown;
    return true;
}

// Frees the array's block (not what its elements point to) and empties it.
template <typename T> void FreeArray(T*& items, ULONG& count, ULONG& capacity, ULONG tag) {
    if (items)
        ExFreePoolWithTag(items, tag);
    items = nullptr;
    count = 0;
    capacity = 0;
}
