/*
 * Counts CLiveObject instances in one atomic; a copy counts as a new object, while assignment
 * leaves the count alone.
 */
#include "core/tarnbase/live_objects.h"

#include <atomic>

namespace tarnbase {
namespace {

std::atomic<int32_t> g_liveObjects{0};

} // namespace

int32_t LiveObjectCount() {
    return g_liveObjects.load();
}

CLiveObject::CLiveObject() {
    ++g_liveObjects;
}
CLiveObject::CLiveObject(const CLiveObject&) {
    ++g_liveObjects;
}
CLiveObject::~CLiveObject() {
    --g_liveObjects;
}

} // namespace tarnbase
