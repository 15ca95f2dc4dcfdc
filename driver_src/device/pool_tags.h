// Pool tags of the driver, one per kind of allocation, so a leak names its owner.
#pragma once

#include "platform/kernel/pool.h"

inline constexpr ULONG kTagTransferBuffer = PoolTag("ZcTb"); // camera memory bounce buffers
inline constexpr ULONG kTagResetRequest = PoolTag("ZcRr");   // bus-reset generation requests
inline constexpr ULONG kTagSettingsBuffer = PoolTag("ZcSv"); // value information of a settings read
