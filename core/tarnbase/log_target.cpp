/*
 * One constant-initialized static holds the log target, and logutil::target() hands out that
 * instance.
 */
#include "core/tarnbase/log_target.h"

#include <type_traits>
#include <utility>

namespace tarnbase {
namespace {

constinit tLogTargetWrapper g_logTarget;
static_assert(std::is_trivially_destructible_v<tLogTargetWrapper>);

} // namespace

void tLogTargetWrapper::Set(IUnknown* target) {
    // Referencing the new target before releasing the old keeps a re-set of the same target from
    // freeing it.
    if (target != nullptr) {
        target->AddRef();
    }
    if (IUnknown* old = std::exchange(target_, target)) {
        old->Release();
    }
}

tLogTargetWrapper& logutil::target() {
    return g_logTarget;
}

} // namespace tarnbase
