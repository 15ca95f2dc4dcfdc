// Interface objects: one per kind (Switch, Range, Button, MapStrings, AbsoluteValue, Hex).
// An interface object holds the item data and a data id and turns every operation into one
// call of the item data; it also writes and reads its value as text (except a Button).
#pragma once

#include "core/tarnbase/item_descriptor.h"

namespace tarnbase {

// A new interface object of the kind (one reference for the caller); null for an unknown kind.
// The caller has checked that the item data has the value (IsAvailable).
Mirolib::IVCDPropertyInterface* CreateInterfaceObject(int32_t kind, VCDAdapterHelper::CVCDItemDataBase* data,
                                                      DataId id);

} // namespace tarnbase
