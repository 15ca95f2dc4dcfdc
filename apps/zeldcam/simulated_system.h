// The whole stack in one process: a simulated 1394 bus with the chosen cameras, the stream-class
// host, the driver loaded on it with one device per camera, and the registry the driver keeps
// each camera's settings in.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "apps/zeldcam/global_options.h"
#include "apps/zeldcam/registry_session.h"
#include "platform/bus1394/bus.h"
#include "platform/streamclass/stream_class_host.h"
#include "sim/camera.h"

namespace zeldcam::app {

// What the stack learned of one camera.
struct CameraReport {
    size_t node = 0;
    std::string profile;
    std::string vendor;
    std::string model;
    uint64_t eui64 = 0;
    uint32_t commandRegisterBase = 0; // from the camera's configuration ROM; 0 when absent
    NTSTATUS startStatus = 0;
    NTSTATUS streamInfoStatus = 0;
    uint32_t streams = 0;
    uint32_t formats = 0;
    uint32_t devicePropertySets = 0;
    uint32_t pinPropertySets = 0;
};

class SimulatedSystem {
public:
    // Throws sim::ProfileError for a profile that cannot be used. The registry store lives in
    // `stateDir` (one that cannot be opened is reported on standard error, and the cameras run
    // without it). `maxDmaBufferBytes` is what the host controller reports as its largest DMA buffer.
    SimulatedSystem(const std::vector<std::string>& profiles, const std::string& stateDir,
                    uint64_t maxDmaBufferBytes = kDefaultMaxDmaBuffer);
    ~SimulatedSystem();

    // Starts every camera's device and asks for its stream information.
    std::vector<CameraReport> Survey();

private:
    // Declared first, destroyed last: the driver's devices are gone before the store closes, and
    // the bus stops its threads before any camera goes away.
    RegistrySession registry_;
    std::vector<std::unique_ptr<sim::Camera>> cameras_;
    bus1394::Bus bus_;
    streamclass::StreamClassHost host_;
    std::vector<streamclass::StreamClassHost::Device*> devices_;
};

// "STATUS_NOT_IMPLEMENTED" and the like, or the code in hexadecimal.
std::string StatusName(NTSTATUS status);

} // namespace zeldcam::app
