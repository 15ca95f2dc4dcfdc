// The whole stack in one process: a simulated 1394 bus with the chosen cameras, the stream-class
// host, the driver loaded on it with one device per camera, and the registry the driver keeps
// each camera's settings in.
#pragma once

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "client/src/registry_session.h"
#include "client/src/video_ranges.h"
#include "platform/bus1394/bus.h"
#include "platform/streamclass/stream_class_host.h"
#include "sim/camera.h"
#include "zeldcam/error.h"

namespace zeldcam::stack {

// The host controller's largest DMA buffer unless a client says otherwise.
inline constexpr uint64_t kDefaultMaxDmaBuffer = 16 * 1024 * 1024;

// One feature slot as the driver set it up.
struct FeatureReport {
    std::string name; // the registry name ("Brightness", "Shutter", ...)
    bool present = false;
    uint32_t inquiry = 0;
    uint32_t control = 0; // as the driver last read or wrote it
    uint32_t minimum = 0, maximum = 0;
    uint32_t powerOn = 0; // the value at start-up (after saved settings came back)
    uint32_t value = 0;   // the value field of the control word
    bool absolute = false;
    float absMinimum = 0, absMaximum = 0, absValue = 0;
};

// What the driver learned of one camera, taken from its device extension after start-up.
struct CameraReport {
    size_t node = 0;
    std::string profile;
    std::string vendor;
    std::string model;
    uint64_t eui64 = 0;               // from the driver's copy of the configuration ROM; 0 when gone
    uint32_t commandRegisterBase = 0; // 0 when the ROM names none
    uint64_t serial = 0;
    uint32_t nodeVendorId = 0;
    uint32_t modelFlags = 0;
    uint32_t firmwareVersion = 0;
    uint32_t vendorCaps = 0;
    std::string description;
    std::vector<FeatureReport> features;
    std::string settingsStore; // the registry file ("" when the run has none)
    std::string settingsKey;   // the camera's settings key in it
    NTSTATUS startStatus = 0;
    NTSTATUS streamInfoStatus = 0;
    uint32_t streams = 0;
    uint32_t formats = 0;
    std::vector<RangeView> ranges; // the pin's published data ranges
    uint32_t devicePropertySets = 0;
    uint32_t pinPropertySets = 0;
};

class SimulatedSystem {
public:
    // Throws sim::ProfileError for a profile that cannot be used. The registry store lives in
    // `stateDir` (one that cannot be opened is reported on `warnings`, and the cameras run without
    // it). `maxDmaBufferBytes` is what the host controller reports as its largest DMA buffer.
    SimulatedSystem(const std::vector<std::string>& profiles, const std::string& stateDir,
                    uint64_t maxDmaBufferBytes = kDefaultMaxDmaBuffer, std::ostream& warnings = std::cerr);
    ~SimulatedSystem();

    // Starts every camera's device and asks for its stream information.
    std::vector<CameraReport> Survey();

    // The stream class and a camera's device, for commands that send the driver more requests
    // after Survey started it.
    streamclass::StreamClassHost& Host() { return host_; }
    streamclass::StreamClassHost::Device& DeviceOf(size_t node) { return *devices_.at(node); }
    size_t CameraCount() const { return cameras_.size(); }
    // The host controller moves packets as fast as the receivers take them instead of at bus
    // timing (for measurements).
    void RunUnpaced() { bus_.Isoch().SetPacing(bus1394::Pacing::Unpaced); }
    // The bus, for commands that show the requests the driver sent.
    bus1394::Bus& Bus() { return bus_; }

private:
    // Declared first, destroyed last: the driver's devices are gone before the store closes, and
    // the bus stops its threads before any camera goes away.
    RegistrySession registry_;
    std::vector<std::unique_ptr<sim::Camera>> cameras_;
    bus1394::Bus bus_;
    streamclass::StreamClassHost host_;
    std::vector<streamclass::StreamClassHost::Device*> devices_;
};

} // namespace zeldcam::stack
