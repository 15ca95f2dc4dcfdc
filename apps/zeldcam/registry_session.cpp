/*
 * Opens the settings store in the state directory for the life of a RegistrySession. It records
 * each device given a hardware key, and on destruction forgets those keys before closing the
 * store.
 */
#include "apps/zeldcam/registry_session.h"

#include <filesystem>

#include "platform/registry/device_keys.h"
#include "platform/registry/registry_store.h"

namespace zeldcam::app {

std::string RegistryStorePath(const std::string& stateDir) {
    return (std::filesystem::path(stateDir) / "registry.sqlite3").string();
}

bool OpenRegistryStore(const std::string& stateDir, std::string& error) {
    std::error_code failure;
    // The error_code overload reports failure instead of throwing, and a directory that already
    // exists is no failure.
    std::filesystem::create_directories(stateDir, failure);
    if (failure) {
        error = stateDir + ": " + failure.message();
        return false;
    }
    if (!registry::OpenStore(RegistryStorePath(stateDir))) {
        error = registry::LastError();
        return false;
    }
    return true;
}

RegistrySession::RegistrySession(const std::string& stateDir, std::ostream& errors) {
    std::string error;
    if (!OpenRegistryStore(stateDir, error))
        errors << "zeldcam: camera settings will not be kept: " << error << "\n";
}

RegistrySession::~RegistrySession() {
    // The keys are forgotten while the store is still open.
    for (PDEVICE_OBJECT device : devices_)
        registry::ForgetDeviceKey(device);
    registry::CloseStore();
}

void RegistrySession::AssignKey(PDEVICE_OBJECT device, uint64_t eui64) {
    registry::AssignDeviceKey(device, registry::DeviceInstancePath(eui64));
    devices_.push_back(device);
}

} // namespace zeldcam::app
