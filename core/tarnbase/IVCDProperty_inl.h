// The base library of the imaging-library plug-in: module tree, factory and registration,
// the property object model (items, elements, collections, enumerators, interface objects),
// the item data contract and the saved-value text form.
#pragma once

#include "core/tarnbase/factory_query.h"
#include "core/tarnbase/item_builder.h"
#include "core/tarnbase/item_data.h"
#include "core/tarnbase/item_descriptor.h"
#include "core/tarnbase/library_module.h"
#include "core/tarnbase/live_objects.h"
#include "core/tarnbase/log_target.h"
#include "core/tarnbase/module_version.h"
#include "core/tarnbase/registration_table.h"
