// The registry for the length of a run: the state directory's store open, and each simulated
// camera's device given its hardware key, named from the camera's EUI-64 as `zeldcam settings`
// names it. Everything is undone when the session ends.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"

namespace zeldcam::stack {

// The store file of a state directory.
std::string RegistryStorePath(const std::string& stateDir);

// Creates the state directory when it is missing and opens its store. False with `error` naming the
// file (or the directory) and saying why when either fails; the registry is then unavailable.
bool OpenRegistryStore(const std::string& stateDir, std::string& error);

// The process has one registry. Sessions of one state directory share its store (several cameras
// started one after another in one process: GStreamer elements, a device probe beside a running
// element), which stays open until the last of them ends; a session of another state directory
// while one is open is refused, rather than closing the store under the cameras that use it.
class RegistrySession {
public:
    // Opens the store of `stateDir`, or shares it when open already. A store that cannot be opened is
    // reported on `errors` once and the run goes on without it: the driver keeps no settings then, and
    // starts its cameras all the same.
    RegistrySession(const std::string& stateDir, std::ostream& errors);
    ~RegistrySession(); // forgets the devices' keys; the last session of the store closes it
    RegistrySession(const RegistrySession&) = delete;
    RegistrySession& operator=(const RegistrySession&) = delete;

    void AssignKey(PDEVICE_OBJECT device, uint64_t eui64);

private:
    std::vector<PDEVICE_OBJECT> devices_; // devices given a key, forgotten at the end
    bool sharesStore_ = false;            // counted among the store's users
};

} // namespace zeldcam::stack
