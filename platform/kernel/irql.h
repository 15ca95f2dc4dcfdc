// Interrupt request levels, tracked per thread. Spin locks raise the level; waits and pageable
// memory are refused above passive/APC level, as the real kernel would crash on them.
#pragma once

#include "platform/kernel/nt_types.h"

using KIRQL = UCHAR;
inline constexpr KIRQL PASSIVE_LEVEL = 0;
inline constexpr KIRQL APC_LEVEL = 1;
inline constexpr KIRQL DISPATCH_LEVEL = 2;

KIRQL KeGetCurrentIrql();
void KeRaiseIrql(KIRQL newIrql, KIRQL* oldIrql);
void KeLowerIrql(KIRQL newIrql);
KIRQL KeRaiseIrqlToDpcLevel();

// Bug-checks unless the calling thread runs at or below `maximum`; `what` names the operation.
void AssertIrqlAtMost(KIRQL maximum, const char* what);
