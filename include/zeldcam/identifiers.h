// Every fixed 128-bit identifier of the stack, declared once and included by the driver, the
// property pages and the plug-in. Values never change once released: saved item values and
// registered classes refer to them.
#pragma once

#include "platform/common/guid.h"

namespace zeldcam::ids {} // namespace zeldcam::ids
