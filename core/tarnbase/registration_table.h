// The library's table of item descriptors offered to the host, and its registration with the
// host's item registry.
#pragma once

#include <array>
#include <span>

#include "core/tarnbase/item_descriptor.h"

namespace tarnbase {

class RegistrationTable {
public:
    static constexpr size_t kSlots = 100;

    // Puts the descriptor into the first empty slot; false (nothing stored) when the table is full.
    bool Add(const ItemDescriptor* descriptor);
    // The first descriptor with the item identifier, or null.
    const ItemDescriptor* Find(REFGUID itemId) const;
    // The filled slots, from slot 0 up to the first empty one.
    std::span<const ItemDescriptor* const> Entries() const;
    void Clear() { slots_.fill(nullptr); }

private:
    std::array<const ItemDescriptor*, kSlots> slots_{};
};

// The rank base of the library's registrations, computed on first use.
using RankBaseFn = int32_t (*)();

// Asks the module tree for the item registry and registers every descriptor of the table with
// rank = rank base + the descriptor's rank offset (32-bit wrap-around). Without a registry
// nothing is registered and the rank base is not computed.
void RegisterTableWithHost(Mirolib::IDShowModuleRep* module, const RegistrationTable& table,
                           RankBaseFn rankBase, Mirolib::CreateItemCallbackFn callback);

} // namespace tarnbase
