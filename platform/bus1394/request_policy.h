// How the bus answers requests: a completion mode and injected statuses, each scoped to a node, a
// request type, both, or neither, so that a fault meant for one camera or one kind of request is
// never taken by another. Plain data; the bus guards it with its own lock.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <vector>

#include "platform/kernel/nt_types.h"

namespace bus1394 {

enum class CompletionMode {
    Synchronous,   // completed inside IofCallDriver
    Asynchronous,  // pending, completed on the bus thread as soon as it gets to it
    Delayed,       // pending, completed on the bus thread after the delay (virtual time)
    Never,         // pending until cancelled
    Held,          // pending until the test releases it (Bus::ReleaseHeld) or it is cancelled
    IgnoresCancel, // pending, completed after the delay; cancelling it has no effect
};

// Which requests a rule applies to; an empty field matches everything.
struct RequestFilter {
    std::optional<size_t> node;
    std::optional<ULONG> function;

    bool Matches(size_t requestNode, ULONG requestFunction) const {
        return (!node || *node == requestNode) && (!function || *function == requestFunction);
    }
    // More fields set: more specific. Node beats function when only one is set.
    int Specificity() const { return (node ? 2 : 0) + (function ? 1 : 0); }
    bool operator==(const RequestFilter&) const = default;
};

struct CompletionRule {
    CompletionMode mode = CompletionMode::Synchronous;
    LONGLONG delay = 0; // 100 ns units, for Delayed and IgnoresCancel
};

class RequestPolicy {
public:
    // Sets the mode for the requests `filter` selects, replacing an earlier rule with the same filter.
    void SetMode(CompletionMode mode, std::chrono::milliseconds delay, const RequestFilter& filter);
    // The most specific rule matching the request; Synchronous when none does.
    CompletionRule ModeFor(size_t node, ULONG function) const;

    // The next `count` matching requests complete with `status` without reaching the node.
    void Inject(NTSTATUS status, int count, const RequestFilter& filter);
    // The status to answer a request with, taken from the oldest matching injection, if any.
    std::optional<NTSTATUS> TakeInjection(size_t node, ULONG function);

private:
    struct ModeRule {
        RequestFilter filter;
        CompletionRule rule;
    };
    struct Injection {
        RequestFilter filter;
        NTSTATUS status;
        int remaining;
    };
    std::vector<ModeRule> modes_;
    std::deque<Injection> injections_;
};

} // namespace bus1394
