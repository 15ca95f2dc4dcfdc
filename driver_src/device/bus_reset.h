// The routine the bus driver calls after every bus reset.
#pragma once

#include "platform/kernel/nt_types.h"

// Called by the bus driver, possibly at dispatch level, with the DeviceExtension as context.
// Must not wait: it refreshes the generation count with a request it does not wait for.
void BusResetRoutine(PVOID context);
