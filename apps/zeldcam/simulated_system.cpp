/*
 * Builds and queries the simulated stack. The constructor loads each profile into a camera and the
 * driver into the stream-class host. It then attaches each camera as a bus node, gives the node
 * its hardware key, and adds a driver device for it, so cameras_, devices_ and node numbers share
 * one index. Survey walks that index, reading each camera's configuration ROM, then starting its
 * device and asking for stream information.
 */
#include "apps/zeldcam/simulated_system.h"

#include <cstdio>
#include <iostream>

#include "driver_src/device/adapter.h"
#include "platform/bus1394/config_rom_reader.h"
#include "platform/kernel/status_names.h"

namespace zeldcam::app {
namespace {

// The unit dependent directory's 0x40 entry holds the command registers' quadlet offset.
constexpr uint8_t kKeyCommandRegsBase = 0x40;

uint32_t CommandRegisterBase(const bus1394::RomBlock& directory) {
    auto offset = bus1394::DirectoryEntry(directory, kKeyCommandRegsBase);
    // The entry counts quadlets from 0xF0000000. An entry of 0x3C000 gives 0xF0000000 + 4 ×
    // 0x3C000 = 0xF00F0000; with no entry the result is 0.
    return offset ? 0xF0000000u + 4 * *offset : 0;
}

} // namespace

SimulatedSystem::SimulatedSystem(const std::vector<std::string>& profiles, const std::string& stateDir,
                                 uint64_t maxDmaBufferBytes)
    : registry_(stateDir, std::cerr), host_(&DriverEntry) {
    // This is set before any node is added or the driver is loaded.
    bus_.Host().maxDmaBufferSize = maxDmaBufferBytes;
    for (const std::string& profile : profiles)
        cameras_.push_back(std::make_unique<sim::Camera>(sim::LoadProfile(profile)));
    host_.Load();
    for (auto& camera : cameras_) {
        PDEVICE_OBJECT node = bus_.AddNode(*camera);
        // The key is assigned before the driver's device is added, so the device finds its key
        // from the start.
        registry_.AssignKey(node, camera->Profile().Eui64());
        devices_.push_back(&host_.AddDevice(node));
    }
}

SimulatedSystem::~SimulatedSystem() = default;

std::vector<CameraReport> SimulatedSystem::Survey() {
    std::vector<CameraReport> reports;
    for (size_t node = 0; node < cameras_.size(); ++node) {
        sim::Camera& camera = *cameras_[node];
        CameraReport report;
        report.node = node;
        report.profile = camera.Profile().name;

        // What the bus enumerator sees of the node.
        bus1394::ConfigRomImage rom;
        // If the ROM read fails, the vendor, model, EUI-64 and base keep their defaults.
        if (NT_SUCCESS(bus1394::ReadConfigRom(camera, rom))) {
            report.vendor = bus1394::TextOfLeaf(rom.vendorLeaf);
            report.model = bus1394::TextOfLeaf(rom.modelLeaf);
            // Bus info quadlet 3 gives the high 32 bits of the EUI-64 and quadlet 4 the low.
            report.eui64 = uint64_t(rom.busInfo[3]) << 32 | rom.busInfo[4];
            report.commandRegisterBase = CommandRegisterBase(rom.unitDependentDirectory);
        }

        // What the driver answers.
        streamclass::StreamClassHost::Device& device = *devices_[node];
        // A failed start is only recorded; stream information is still requested.
        report.startStatus = host_.Start(device);
        std::vector<uint8_t> buffer;
        report.streamInfoStatus = host_.GetStreamInfo(device, buffer);
        if (NT_SUCCESS(report.streamInfoStatus)) {
            // The buffer is read as a descriptor only after a successful request.
            const auto& descriptor = *reinterpret_cast<const HW_STREAM_DESCRIPTOR*>(buffer.data());
            report.streams = descriptor.StreamHeader.NumberOfStreams;
            report.devicePropertySets = descriptor.StreamHeader.NumDevPropArrayEntries;
            report.formats = descriptor.StreamInfo.NumberOfFormatArrayEntries;
            report.pinPropertySets = descriptor.StreamInfo.NumStreamPropArrayEntries;
        }
        reports.push_back(report);
    }
    return reports;
}

std::string StatusName(NTSTATUS status) {
    if (const char* name = NameOfStatus(status))
        return name;
    char text[16];
    // Codes without a name print as their 32 bits in eight hex digits.
    std::snprintf(text, sizeof(text), "0x%08X", uint32_t(status));
    return text;
}

} // namespace zeldcam::app
