/*
 * Steps an edit by a spin's delta, leaving the edit's own handler to send the number on.
 */
#include "proppages/spin_edit.h"

bool StepSpinEdit(const DialogControls& dialog, LPARAM notification, int spinId, int editId) {
    const auto* header = reinterpret_cast<const NMHDR*>(notification);
    if (!header || header->code != UDN_DELTAPOS || int(header->idFrom) != spinId)
        return false;
    const auto* change = reinterpret_cast<const NMUPDOWN*>(notification);
    // Example: value 5 and delta -1 from the up arrow give 6.
    dialog.SetUnsigned(editId, dialog.GetUnsigned(editId) - ULONG(change->iDelta));
    return true;
}
