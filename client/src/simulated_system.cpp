/*
 * Builds a simulated bus of cameras from profiles, loads the driver into a stream class host and
 * adds one device per camera, each given its registry key from its EUI-64. Survey then starts each
 * device in node order and reads back what the driver made of it: its device extension, its
 * settings location and its stream descriptor.
 */
#include "client/src/simulated_system.h"

#include <ostream>

#include "driver_src/controls/feature_layout.h"
#include "driver_src/controls/feature_slots.h"
#include "driver_src/device/adapter.h"
#include "driver_src/device/device_extension.h"
#include "platform/common/bus_order.h"
#include "platform/kernel/status_names.h"
#include "platform/registry/device_keys.h"
#include "platform/registry/registry_store.h"

namespace zeldcam::stack {
namespace {

std::string TextOf(const CountedString& text) {
    // Count includes the terminating character, so one is dropped, and the text never runs past
    // the buffer; a Count of 0 gives empty text.
    return std::string(text.Buffer, text.Count ? std::min<size_t>(text.Count - 1, sizeof(text.Buffer)) : 0);
}

std::string Utf8Of(const WCHAR* name) {
    std::string text;
    // A null pointer gives empty text; each character is narrowed to its low byte.
    for (; name && *name; ++name)
        text += char(*name); // the slot names are ASCII
    return text;
}

FeatureReport ReportFeature(const FeatureSlotInfo& slot, const FeatureRecord& record) {
    FeatureReport feature;
    feature.name = Utf8Of(slot.Name);
    feature.present = regs::HasBit(record.Inquiry, regs::inquiry::kPresent);
    feature.inquiry = record.Inquiry;
    feature.control = record.Control;
    feature.minimum = record.Minimum;
    feature.maximum = record.Maximum;
    feature.powerOn = record.ValueAtStartup;
    feature.value = regs::control::Value(record.Control);
    // The absolute bit counts only for a present feature.
    feature.absolute = feature.present && regs::HasBit(record.Inquiry, regs::inquiry::kAbsolute);
    feature.absMinimum = record.AbsoluteMinimum;
    feature.absMaximum = record.AbsoluteMaximum;
    feature.absValue = record.AbsoluteLastWritten;
    return feature;
}

// Everything the report says of the camera comes from the driver's device extension.
void ReportFromExtension(const DeviceExtension& device, CameraReport& report) {
    report.vendor = TextOf(device.VendorName);
    report.model = TextOf(device.ModelName);
    if (device.ConfigRom) {
        // The unique id as the bus sent it: vendor id and chip_id_hi, then chip_id_lo.
        const auto* id = reinterpret_cast<const uint8_t*>(device.ConfigRom->CR_Node_UniqueID);
        // The first quadlet of the unique id becomes the high 32 bits, the second the low.
        report.eui64 = uint64_t(LoadBusQuadlet(id)) << 32 | LoadBusQuadlet(id + 4);
    }
    report.commandRegisterBase = device.CommandRegisterBase;
    report.serial = device.SerialNumber;
    report.nodeVendorId = device.NodeVendorId;
    report.modelFlags = device.ModelFlags;
    report.firmwareVersion = device.FirmwareVersion;
    report.vendorCaps = device.VendorCaps;
    report.description = TextOf(device.CameraDescription);
    // One report per driver slot, present or not, in slot order.
    for (ULONG slot = 0; slot < kFeatureSlotCount; ++slot)
        report.features.push_back(ReportFeature(kFeatureSlots[slot], device.Features[slot]));
}

} // namespace

SimulatedSystem::SimulatedSystem(const std::vector<std::string>& profiles, const std::string& stateDir,
                                 uint64_t maxDmaBufferBytes, std::ostream& warnings)
    : registry_(stateDir, warnings), host_(&DriverEntry) {
    // The DMA limit is in place before the driver is loaded or any camera node is added.
    bus_.Host().maxDmaBufferSize = maxDmaBufferBytes;
    for (const std::string& profile : profiles)
        cameras_.push_back(std::make_unique<sim::Camera>(sim::LoadProfile(profile)));
    // The driver is loaded before any node exists, so each AddDevice below goes to a loaded
    // driver.
    host_.Load();
    for (auto& camera : cameras_) {
        PDEVICE_OBJECT node = bus_.AddNode(*camera);
        // The key is assigned before the host adds the device, so it is already in place then.
        registry_.AssignKey(node, camera->Profile().Eui64());
        // devices_ and cameras_ share an index: node i is cameras_[i] and devices_[i].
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

        streamclass::StreamClassHost::Device& device = *devices_[node];
        // Each Survey starts the device; the extension is read whatever the start returned, so a
        // failed start still reports what the driver had filled in.
        report.startStatus = host_.Start(device);
        ReportFromExtension(*static_cast<const DeviceExtension*>(device.extension), report);
        // The settings location is given only when a store is open; otherwise both fields are left
        // unset.
        if (registry::Available()) {
            report.settingsStore = registry::StorePath();
            report.settingsKey = registry::DeviceInstancePath(camera.Profile().Eui64()) + "\\Settings";
        }
        std::vector<uint8_t> buffer;
        report.streamInfoStatus = host_.GetStreamInfo(device, buffer);
        // The descriptor is read only when GetStreamInfo succeeded and filled the buffer.
        if (NT_SUCCESS(report.streamInfoStatus)) {
            const auto& descriptor = *reinterpret_cast<const HW_STREAM_DESCRIPTOR*>(buffer.data());
            report.streams = descriptor.StreamHeader.NumberOfStreams;
            report.devicePropertySets = descriptor.StreamHeader.NumDevPropArrayEntries;
            report.formats = descriptor.StreamInfo.NumberOfFormatArrayEntries;
            report.pinPropertySets = descriptor.StreamInfo.NumStreamPropArrayEntries;
            report.ranges = PublishedRangesOf(descriptor);
        }
        reports.push_back(report);
    }
    return reports;
}

} // namespace zeldcam::stack
