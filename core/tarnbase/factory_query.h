// CDShowFactoryQuery: one query over every factory of the module tree the library's module
// hangs in (the host's and the library's own), walked with VisitObjects.
#pragma once

#include "platform/mirolib/module_tree.h"

namespace tarnbase {

class CDShowFactoryQuery {
public:
    // The first non-null answer of the factories' enumObjects (reference added), or null.
    static IUnknown* enumObjects(REFGUID identifier);
    // The interface from the factory ranking the object highest above 0 (ties: the earlier).
    static IUnknown* getObjectItf(const GUID* object, REFIID iid);
    static IUnknown* getObjectItfAddData(const GUID* object, REFIID iid, void* data);
    // Asks the factories in turn until one answers false (it has handled the request); answers
    // true when none did.
    static bool getTypeInfo(REFGUID identifier, ITypeInfo** typeInfo);
};

} // namespace tarnbase
