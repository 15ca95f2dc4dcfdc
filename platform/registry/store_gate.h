// How the kernel's registry calls reach the open store: one at a time, each answering
// STATUS_REGISTRY_IO_FAILED when no store is open or the store fails, and each first taking any
// failure a test injected.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/registry/key_store.h"

namespace registry {

// The status a test made the next call answer, if one is pending; taking it counts one call.
std::optional<NTSTATUS> TakeInjectedFailure();

// Runs `operation` on the open store under the registry lock. `generation` identifies the store,
// so a key object of an earlier one is told apart. A failing store answers
// STATUS_REGISTRY_IO_FAILED (LastError says why), and a damaged one is closed so that nothing more
// is written to it.
using StoreOperation = std::function<NTSTATUS(KeyStore& store, uint64_t generation)>;
NTSTATUS RunOnStore(const StoreOperation& operation);

} // namespace registry
