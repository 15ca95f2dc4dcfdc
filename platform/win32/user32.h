// What a dialog's code needs of the windowing system, in one include (the role windows.h plays).
#pragma once

#include "platform/win32/common_controls.h"
#include "platform/win32/dialogs.h"
#include "platform/win32/last_error.h"
#include "platform/win32/messages.h"
#include "platform/win32/resource_loading.h"
#include "platform/win32/resources.h"
#include "platform/win32/window_styles.h"
#include "platform/win32/window_types.h"
#include "platform/win32/windowing.h"
