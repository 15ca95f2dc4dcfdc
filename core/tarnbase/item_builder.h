// Building an item for one device from its static descriptor.
#pragma once

#include "core/tarnbase/item_descriptor.h"

namespace tarnbase {

// Makes the item data for the device, the interface objects the item data has values for,
// the elements that got at least one interface object, and hands the item to the target.
// False when no item data was made, no element was left, or the target refused the item.
bool BuildItem(const ItemDescriptor& descriptor, IUnknown* deviceContext, Mirolib::IItemTarget* target);

} // namespace tarnbase
