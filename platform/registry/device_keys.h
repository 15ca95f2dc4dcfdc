// Which hardware key belongs to which device. The program, not the driver, knows a device's
// instance path (the bus and the node's unique id), and tells the registry before the driver
// opens the key, so two cameras never share settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/registry/key_names.h"

namespace registry {

// The instance path of a 1394 node: `Enum\1394\` and its EUI-64 in 16 upper-case hexadecimal
// digits (`Enum\1394\000A47110B2C0042`). The application, the test rig and `zeldcam settings`
// all name a camera's key with it.
std::string DeviceInstancePath(uint64_t eui64);

// Makes the key at `instancePath` (created on first use) the hardware key of `device`, replacing
// any earlier one. Throws std::invalid_argument for a path that names no key below the root.
void AssignDeviceKey(PDEVICE_OBJECT device, const std::string& instancePath);
// Forgets the device's key (a device object that goes away).
void ForgetDeviceKey(PDEVICE_OBJECT device);

// The levels of the device's hardware key, if one was assigned.
std::optional<std::vector<StoredName>> DeviceKeyLevels(PDEVICE_OBJECT device);

} // namespace registry
