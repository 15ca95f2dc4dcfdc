// The log target the module tree offered the library. The library holds it (one reference)
// while it is attached and sends it nothing.
#pragma once

#include "platform/com/unknown.h"

namespace tarnbase {

// Trivially destructible on purpose: it lives in static storage and may still be cleared by
// the module's forced shutdown while the library's statics are being destroyed.
class tLogTargetWrapper {
public:
    // Holds the target (reference added) in place of any earlier one; null clears.
    void Set(IUnknown* target);
    void Clear() { Set(nullptr); }
    IUnknown* Get() const { return target_; }

private:
    IUnknown* target_ = nullptr; // one reference, or null
};

// The library's single log target.
class logutil {
public:
    static tLogTargetWrapper& target();
};

} // namespace tarnbase
