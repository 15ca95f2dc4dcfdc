/*
 * Keeps up to kSlots descriptor pointers in a fixed array, filled from slot 0 without gaps.
 * Entries is therefore the prefix before the first null, and that prefix is what gets registered
 * with the host's registry.
 */
#include "core/tarnbase/registration_table.h"

#include <algorithm>

#include "platform/com/com_ptr.h"

namespace tarnbase {

bool RegistrationTable::Add(const ItemDescriptor* descriptor) {
    // Filling the first null slot keeps the filled slots contiguous, since Clear is the only way
    // slots empty.
    const auto empty = std::find(slots_.begin(), slots_.end(), nullptr);
    if (empty == slots_.end()) {
        return false;
    }
    *empty = descriptor;
    return true;
}

const ItemDescriptor* RegistrationTable::Find(REFGUID itemId) const {
    for (const ItemDescriptor* descriptor : Entries()) {
        if (descriptor->itemId == itemId) {
            return descriptor;
        }
    }
    return nullptr;
}

std::span<const ItemDescriptor* const> RegistrationTable::Entries() const {
    const auto end = std::find(slots_.begin(), slots_.end(), nullptr);
    return {slots_.data(), static_cast<size_t>(end - slots_.begin())};
}

void RegisterTableWithHost(Mirolib::IDShowModuleRep* module, const RegistrationTable& table,
                           RankBaseFn rankBase, Mirolib::CreateItemCallbackFn callback) {
    if (module == nullptr) {
        return;
    }
    // The tree answers the service itself: the registry is the object it hands back, not
    // something to ask that object for.
    auto registry = ComPtr<Mirolib::IItemRegistry>::Attach(
        static_cast<Mirolib::IItemRegistry*>(module->QueryObject(Mirolib::SID_ItemRegistry, module)));
    if (!registry) {
        return;
    }
    // The addition is unsigned so it wraps instead of overflowing, e.g. base 0x7FFFFFFF plus
    // offset 1 gives rank -2147483648.
    const uint32_t base = static_cast<uint32_t>(rankBase());
    for (const ItemDescriptor* descriptor : table.Entries()) {
        const auto rank = static_cast<int32_t>(base + static_cast<uint32_t>(descriptor->rankOffset));
        registry->RegisterItem(descriptor->itemId, descriptor->registrationName, descriptor->itemId, callback,
                               rank);
    }
}

} // namespace tarnbase
