// One open capture pin. Allocated zero-filled by the stream class at open, freed at close.
#pragma once

#include "platform/streamclass/ks.h"

struct StreamExtension {
    // Pin state; guarded by DeviceMutex.
    KSSTATE StreamState;
    KSSTATE SavedStreamState; // the state to return to after a power-down
};
