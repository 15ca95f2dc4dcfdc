/*
 * Opens a state directory's settings store and shares it among the sessions of one process,
 * counting its users under a lock so that the last to end closes it. Each session also gives
 * devices their keys and forgets them when it ends.
 */
#include "client/src/registry_session.h"

#include <filesystem>
#include <mutex>

#include "platform/registry/device_keys.h"
#include "platform/registry/registry_store.h"

namespace zeldcam::stack {

std::string RegistryStorePath(const std::string& stateDir) {
    return (std::filesystem::path(stateDir) / "registry.sqlite3").string();
}

bool OpenRegistryStore(const std::string& stateDir, std::string& error) {
    std::error_code failure;
    // The error_code form reports failure instead of throwing; a directory that exists already is
    // no failure.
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

namespace {

// The store the sessions of this process share.
struct SharedStore {
    std::mutex lock;
    std::string stateDir; // guarded by lock: whose store is open ("" when none)
    size_t users = 0;     // guarded by lock: sessions using it
};

SharedStore& Shared() {
    // A function-local static, built once on first use and shared by every session.
    static SharedStore store;
    return store;
}

} // namespace

RegistrySession::RegistrySession(const std::string& stateDir, std::ostream& errors) {
    SharedStore& shared = Shared();
    std::lock_guard<std::mutex> hold(shared.lock);
    std::string error;
    // Three cases: another directory's store is open (refused), none is open and opening fails
    // (stateDir stays empty), or the session joins or opens the store and is counted.
    if (shared.users > 0 && shared.stateDir != stateDir)
        error = "the settings of " + shared.stateDir + " are open in this process; one process keeps one";
    else if (shared.users == 0 && !OpenRegistryStore(stateDir, error))
        shared.stateDir.clear();
    else {
        shared.stateDir = stateDir;
        ++shared.users;
        sharesStore_ = true;
    }
    if (!error.empty())
        errors << "zeldcam: camera settings will not be kept: " << error << "\n";
}

RegistrySession::~RegistrySession() {
    // Keys are forgotten even by a session that was refused the store, since AssignKey does not
    // depend on it.
    for (PDEVICE_OBJECT device : devices_)
        registry::ForgetDeviceKey(device);
    if (!sharesStore_)
        return;
    SharedStore& shared = Shared();
    std::lock_guard<std::mutex> hold(shared.lock);
    // Only counted sessions reach here, and the one that brings the count to zero closes the store
    // and marks none open.
    if (--shared.users == 0) {
        registry::CloseStore();
        shared.stateDir.clear();
    }
}

void RegistrySession::AssignKey(PDEVICE_OBJECT device, uint64_t eui64) {
    registry::AssignDeviceKey(device, registry::DeviceInstancePath(eui64));
    devices_.push_back(device);
}

} // namespace zeldcam::stack
