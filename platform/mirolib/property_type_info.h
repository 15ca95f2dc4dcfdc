// Type information the host keeps for its property interfaces, so that every object of a
// plug-in can serve IDispatch by name.
#pragma once

#include "platform/com/dispatch.h"

namespace Mirolib {

// New type information for one of the property interfaces of vcd_property.h (reference
// added); E_NOINTERFACE for any other identifier.
HRESULT CreatePropertyTypeInfo(REFIID iid, ITypeInfo** typeInfo);

} // namespace Mirolib
