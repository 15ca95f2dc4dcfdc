// The test rig: a simulated bus with cameras, the stream-class host, and the driver loaded on it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver_src/device/device_extension.h"
#include "platform/bus1394/bus.h"
#include "platform/streamclass/stream_class_host.h"
#include "sim/camera.h"

namespace kit {

class CameraRig {
public:
    explicit CameraRig(const std::string& profile = "color-f7");
    ~CameraRig();

    bus1394::Bus& Bus() { return bus_; }
    sim::Camera& Camera() { return *camera_; }
    streamclass::StreamClassHost& Host() { return host_; }
    streamclass::StreamClassHost::Device& Device() { return *device_; }
    DeviceExtension* Extension() { return static_cast<DeviceExtension*>(device_->extension); }

    // Sets up the device extension the way start-up leaves it for the bus and register layers:
    // device objects, generation count, command register base and the two mutexes.
    void PrepareAsStartupWould();

    // Sends an adapter request; `prepare` may fill the SRB first. Returns the request, completed.
    std::unique_ptr<streamclass::Request>
    Send(SRB_COMMAND command, const std::function<void(HW_STREAM_REQUEST_BLOCK&)>& prepare = {});

private:
    bus1394::Bus bus_;
    std::unique_ptr<sim::Camera> camera_;
    streamclass::StreamClassHost host_;
    streamclass::StreamClassHost::Device* device_ = nullptr;
};

// Asynchronous requests of `function` in the bus log.
std::vector<bus1394::RequestRecord> RequestsOf(const bus1394::Bus& bus, ULONG function);

} // namespace kit
