// The test rig: a simulated bus with one or more cameras, the stream-class host, and the driver
// loaded on it with one device per camera. Faults can be scoped to one camera's requests.
// Each camera's device has its hardware key in the registry, named from the camera's EUI-64 as the
// application names it; the test opens the store it wants (registry::OpenInMemoryStore), and a
// store left open across two rigs keeps the settings of the first for the second.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver_src/device/device_extension.h"
#include "platform/bus1394/bus.h"
#include "platform/streamclass/stream_class_host.h"
#include "sim/camera.h"

namespace kit {

using Profiles = std::vector<std::string>;

class CameraRig {
public:
    explicit CameraRig(const std::string& profile = "color-f7");
    explicit CameraRig(const Profiles& profiles);
    // Cameras from profiles a test wrote itself (sim::ParseProfile).
    explicit CameraRig(std::vector<sim::CameraProfile> profiles);
    ~CameraRig();

    // Starts a camera's device as the stream class does (SRB_INITIALIZE_DEVICE); its status.
    NTSTATUS Start(size_t index = 0);
    // Shuts the device down (SRB_UNINITIALIZE_DEVICE) and removes it, as when the driver unloads;
    // Restart then adds a fresh device for the same node and starts it, as the next load would.
    void Stop(size_t index = 0);
    NTSTATUS Restart(size_t index = 0);

    bus1394::Bus& Bus() { return bus_; }
    streamclass::StreamClassHost& Host() { return host_; }
    size_t CameraCount() const { return cameras_.size(); }
    sim::Camera& Camera(size_t index = 0) { return *cameras_.at(index); }
    streamclass::StreamClassHost::Device& Device(size_t index = 0) { return *devices_.at(index); }
    DeviceExtension* Extension(size_t index = 0) {
        return static_cast<DeviceExtension*>(devices_.at(index)->extension);
    }

    // The requests of one camera (optionally of one request type), for completion modes and
    // injected statuses that must not touch the other cameras.
    bus1394::RequestFilter RequestsOf(size_t camera, std::optional<ULONG> function = {}) const {
        return {camera, function};
    }

    // Sets up the device extension the way start-up leaves it for the bus and register layers:
    // device objects, generation count, command register base and its three mutexes.
    void PrepareAsStartupWould(size_t index = 0);

    // Sends an adapter request to a camera's device; `prepare` may fill the SRB first. Returns the
    // request, completed.
    std::unique_ptr<streamclass::Request>
    Send(SRB_COMMAND command, const std::function<void(HW_STREAM_REQUEST_BLOCK&)>& prepare = {},
         size_t index = 0);

private:
    void AddDevice(size_t index);

    // Declared first, destroyed last: the bus stops its threads before any camera goes away.
    std::vector<std::unique_ptr<sim::Camera>> cameras_;
    std::vector<PDEVICE_OBJECT> nodes_;
    bus1394::Bus bus_;
    streamclass::StreamClassHost host_;
    std::vector<streamclass::StreamClassHost::Device*> devices_;
};

// Requests of `function` in the bus log.
std::vector<bus1394::RequestRecord> RequestsOf(const bus1394::Bus& bus, ULONG function);

} // namespace kit
