// A master clock a client runs for its graph: stream time advances (on the virtual clock) while the
// clock runs and holds while it is paused. Its address is the handle a pin is given with
// SRB_INDICATE_MASTER_CLOCK; StreamClassQueryMasterClockSync answers from it.
#pragma once

#include <mutex>

#include "platform/kernel/nt_types.h"

namespace streamclass {

class MasterClock {
public:
    // Stream time starts advancing from where it stands.
    void Run();
    // Stream time holds.
    void Pause();
    // Back to 0, holding.
    void Reset();
    // 100 ns units.
    LONGLONG StreamTime() const;
    HANDLE Handle() { return this; }

private:
    mutable std::mutex lock_; // guards the three fields below
    bool running_ = false;
    LONGLONG heldTime_ = 0;  // stream time while paused, and when the clock last started
    LONGLONG startedAt_ = 0; // virtual time at the last Run
};

} // namespace streamclass
