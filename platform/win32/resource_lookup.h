// Finding a registered resource by module and id. Internal to the window manager and the loaders.
// Each answers null with the last error set: ERROR_RESOURCE_TYPE_NOT_FOUND when the module has no
// resources registered, ERROR_RESOURCE_NAME_NOT_FOUND when it has no such id.
#pragma once

#include "platform/win32/resources.h"

const DialogTemplate* FindDialogResource(HMODULE module, int id);
// The text lives as long as the registration (the module's constant tables).
const char16_t* FindStringResource(HMODULE module, UINT id);
const IconResource* FindIconResource(HMODULE module, int id);
