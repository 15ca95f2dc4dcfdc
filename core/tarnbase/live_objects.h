// The library's process-wide count of live objects: every object it hands out (factory, item,
// element, interface object, collection, enumerator, item data) counts while it lives, and
// the library may be unloaded only when nothing but its factory is left.
#pragma once

#include <cstdint>

namespace tarnbase {

int32_t LiveObjectCount();

// Counts the object it is a member of, from construction to destruction.
class CLiveObject {
public:
    CLiveObject();
    CLiveObject(const CLiveObject&);
    CLiveObject& operator=(const CLiveObject&) = default;
    ~CLiveObject();
};

} // namespace tarnbase
