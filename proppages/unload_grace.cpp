#include "proppages/unload_grace.h"

#include <mutex>
#include <optional>

#include "platform/dshow/class_factory.h"
#include "platform/kernel/clock.h"

namespace {

struct IdleWatch {
    // Guards `since`. Held while the counts are read and the time noted, so that a class object
    // requested meanwhile always clears what this answer notes.
    std::mutex lock;
    std::optional<LONGLONG> since; // when the library was first found idle; none while in use
};

IdleWatch& Watch() {
    static IdleWatch watch;
    return watch;
}

} // namespace

void NoteClassObjectRequest() {
    IdleWatch& watch = Watch();
    std::lock_guard guard(watch.lock);
    watch.since.reset();
}

HRESULT CanUnloadAfterGracePeriod() {
    IdleWatch& watch = Watch();
    std::lock_guard guard(watch.lock);
    if (CanUnloadServerNow() != S_OK) {
        watch.since.reset();
        return S_FALSE;
    }
    // The platform's monotonic clock: virtual in this stack, so a test steps past the period.
    const LONGLONG now = kclock::Now();
    if (!watch.since)
        watch.since = now;
    return now - *watch.since >= kUnloadGracePeriod ? S_OK : S_FALSE;
}
