// The kernel stand-in as one include for driver code.
#pragma once

#include "platform/kernel/clock.h"
#include "platform/kernel/io.h"
#include "platform/kernel/irql.h"
#include "platform/kernel/list.h"
#include "platform/kernel/lookaside.h"
#include "platform/kernel/nt_types.h"
#include "platform/kernel/object_attributes.h"
#include "platform/kernel/object_manager.h"
#include "platform/kernel/pool.h"
#include "platform/kernel/spin_lock.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/system_thread.h"
#include "platform/kernel/timer.h"
#include "platform/kernel/work_item.h"
