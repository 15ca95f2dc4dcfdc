/*
 * Keeps the interrupt level of each thread in a thread-local that starts at passive level. Raising
 * to a lower level or lowering to a higher one bug-checks, and KeBugCheckEx prints the rule and
 * optional detail to stderr, then aborts the process.
 */
#include "platform/kernel/irql.h"

#include <cstdio>
#include <cstdlib>

namespace {
thread_local KIRQL currentIrql = PASSIVE_LEVEL;
}

[[noreturn]] void KeBugCheckEx(const char* rule, const char* detail) {
    std::fprintf(stderr, "KERNEL BUG CHECK: %s%s%s\n", rule, detail ? ": " : "", detail ? detail : "");
    std::fflush(stderr);
    std::abort();
}

KIRQL KeGetCurrentIrql() {
    return currentIrql;
}

void KeRaiseIrql(KIRQL newIrql, KIRQL* oldIrql) {
    if (newIrql < currentIrql)
        KeBugCheckEx("IRQL_NOT_GREATER_OR_EQUAL", "KeRaiseIrql to a lower level");
    *oldIrql = currentIrql;
    currentIrql = newIrql;
}

void KeLowerIrql(KIRQL newIrql) {
    if (newIrql > currentIrql)
        KeBugCheckEx("IRQL_NOT_LESS_OR_EQUAL", "KeLowerIrql to a higher level");
    currentIrql = newIrql;
}

// Hands back the prior level for a later KeLowerIrql.
KIRQL KeRaiseIrqlToDpcLevel() {
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    return old;
}

void AssertIrqlAtMost(KIRQL maximum, const char* what) {
    if (currentIrql > maximum)
        KeBugCheckEx("IRQL_NOT_LESS_OR_EQUAL", what);
}
