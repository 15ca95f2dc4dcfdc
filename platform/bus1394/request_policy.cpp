/*
 * Holds completion rules in a vector, one per distinct filter, and injections in a deque in the
 * order they were added. ModeFor chooses a rule by specificity, while TakeInjection chooses an
 * injection by age.
 */
#include "platform/bus1394/request_policy.h"

#include <algorithm>

namespace bus1394 {

void RequestPolicy::SetMode(CompletionMode mode, std::chrono::milliseconds delay,
                            const RequestFilter& filter) {
    // Milliseconds become 100 ns units, so 5 ms is 50,000.
    CompletionRule rule{mode, LONGLONG(delay.count()) * 10'000};
    auto same =
        std::find_if(modes_.begin(), modes_.end(), [&](const ModeRule& m) { return m.filter == filter; });
    if (same != modes_.end())
        same->rule = rule;
    else
        modes_.push_back({filter, rule});
}

CompletionRule RequestPolicy::ModeFor(size_t node, ULONG function) const {
    const ModeRule* best = nullptr;
    // The comparison is strict, so among matching rules of equal specificity the earliest added
    // wins.
    for (const ModeRule& m : modes_)
        if (m.filter.Matches(node, function) &&
            (!best || m.filter.Specificity() > best->filter.Specificity()))
            best = &m;
    return best ? best->rule : CompletionRule{};
}

void RequestPolicy::Inject(NTSTATUS status, int count, const RequestFilter& filter) {
    if (count > 0)
        injections_.push_back({filter, status, count});
}

std::optional<NTSTATUS> RequestPolicy::TakeInjection(size_t node, ULONG function) {
    auto it = std::find_if(injections_.begin(), injections_.end(),
                           [&](const Injection& i) { return i.filter.Matches(node, function); });
    if (it == injections_.end())
        return std::nullopt;
    NTSTATUS status = it->status;
    // Each match uses up one count, and the injection leaves the queue after its last use, letting
    // the next matching one take over.
    if (--it->remaining <= 0)
        injections_.erase(it);
    return status;
}

} // namespace bus1394
