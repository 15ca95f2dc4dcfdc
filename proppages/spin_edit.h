// The pages' spin buttons: attached to an edit but never updating it themselves. A delta
// notification writes (edit value - delta) into the edit as an unsigned number, so the up arrow of
// a spin with the default (reversed) range raises the number by one; the edit's own handler then
// sends it on. No bounds are applied.
#pragma once

#include "proppages/dialog_controls.h"

// True when `notification` was the delta of spin `spinId` and the edit was stepped.
bool StepSpinEdit(const DialogControls& dialog, LPARAM notification, int spinId, int editId);
