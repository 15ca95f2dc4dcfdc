/*
 * Keeps, for each device object, the already split levels of its hardware key in a map guarded by
 * one mutex. AssignDeviceKey validates a path and stores it, and ForgetDeviceKey erases it.
 * DeviceKeyLevels returns a copy taken under the lock, so the caller can use it after unlocking.
 */
#include "platform/registry/device_keys.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <stdexcept>

namespace registry {
namespace {

struct DeviceKeys {
    std::mutex lock;                                          // guards levels
    std::map<PDEVICE_OBJECT, std::vector<StoredName>> levels; // each device's hardware key
};

// Never destroyed: a driver thread may still open a key while the process exits.
DeviceKeys& Keys() {
    static auto* keys = new DeviceKeys;
    return *keys;
}

} // namespace

std::string DeviceInstancePath(uint64_t eui64) {
    char digits[17];
    // digits holds 16 hexadecimal digits plus the NUL. For example, 0x1234 pads to
    // 0000000000001234, giving Enum\1394\0000000000001234.
    std::snprintf(digits, sizeof(digits), "%016llX", static_cast<unsigned long long>(eui64));
    return std::string("Enum\\1394\\") + digits;
}

void AssignDeviceKey(PDEVICE_OBJECT device, const std::string& instancePath) {
    std::vector<StoredName> levels;
    // An empty path splits successfully into no levels, so it is refused separately.
    if (!NT_SUCCESS(SplitKeyPath(std::string_view(instancePath), levels)) || levels.empty())
        throw std::invalid_argument("not a key path below the root: '" + instancePath + "'");
    DeviceKeys& keys = Keys();
    std::lock_guard guard(keys.lock);
    keys.levels[device] = std::move(levels);
}

void ForgetDeviceKey(PDEVICE_OBJECT device) {
    DeviceKeys& keys = Keys();
    std::lock_guard guard(keys.lock);
    keys.levels.erase(device);
}

std::optional<std::vector<StoredName>> DeviceKeyLevels(PDEVICE_OBJECT device) {
    DeviceKeys& keys = Keys();
    std::lock_guard guard(keys.lock);
    auto found = keys.levels.find(device);
    if (found == keys.levels.end())
        return std::nullopt;
    return found->second;
}

} // namespace registry
