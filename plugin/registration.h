// The library's item registration: the table of descriptors offered to the host and the
// callback by which the host has the items built per device.
#pragma once

#include "platform/mirolib/host_services.h"

namespace VCDAdapter {

// The factory's registrar: enters Exposure, then Gain, into the table and registers the table
// with the host's item registry, if the module tree has one.
void RegisterItems(Mirolib::IDShowModuleRep* module);

// The host's per-device call: builds the item registered under the identifier.
bool CreateItemCallback(REFGUID itemId, IUnknown* deviceContext, Mirolib::IItemTarget* target);

} // namespace VCDAdapter
