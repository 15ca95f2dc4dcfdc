/*
 * Loads profile names into camera profiles, adds each camera to the bus as a node, and gives the
 * driver's host one device per node with a registry key named from the camera's EUI-64. Device
 * slots are indexed like cameras and nodes, so Stop, AddDevice and Start can replace one camera's
 * device in place. The rest sends adapter requests and filters the bus log by request type.
 */
#include "tests/kit/camera_rig.h"

#include <gtest/gtest.h>

#include "driver_src/device/adapter.h"
#include "platform/kernel/clock.h"
#include "platform/registry/device_keys.h"

namespace kit {

namespace {
std::vector<sim::CameraProfile> Load(const Profiles& names) {
    std::vector<sim::CameraProfile> profiles;
    for (const std::string& name : names)
        profiles.push_back(sim::LoadProfile(name));
    return profiles;
}
} // namespace

CameraRig::CameraRig(const std::string& profile) : CameraRig(Profiles{profile}) {}

CameraRig::CameraRig(const Profiles& profiles) : CameraRig(Load(profiles)) {}

CameraRig::CameraRig(std::vector<sim::CameraProfile> profiles) : host_(&DriverEntry) {
    // EXPECT rather than ASSERT: a failed load is reported, and the cameras are still added.
    EXPECT_EQ(host_.Load(), STATUS_SUCCESS);
    for (sim::CameraProfile& profile : profiles) {
        cameras_.push_back(std::make_unique<sim::Camera>(std::move(profile)));
        nodes_.push_back(bus_.AddNode(*cameras_.back()));
        // The slot is pushed first because AddDevice assigns devices_[index] instead of appending,
        // which lets Restart reuse it.
        devices_.push_back(nullptr);
        AddDevice(cameras_.size() - 1);
    }
}

CameraRig::~CameraRig() {
    // Each node's device key is forgotten in the registry layer before the rig's members are
    // destroyed.
    for (PDEVICE_OBJECT node : nodes_)
        registry::ForgetDeviceKey(node);
}

void CameraRig::AddDevice(size_t index) {
    devices_[index] = &host_.AddDevice(nodes_[index]);
    registry::AssignDeviceKey(nodes_[index],
                              registry::DeviceInstancePath(cameras_[index]->Profile().Eui64()));
}

NTSTATUS CameraRig::Start(size_t index) {
    return host_.Start(Device(index));
}

void CameraRig::Stop(size_t index) {
    host_.RemoveDevice(Device(index));
}

NTSTATUS CameraRig::Restart(size_t index) {
    Stop(index);
    AddDevice(index);
    return Start(index);
}

void CameraRig::PrepareAsStartupWould(size_t index) {
    DeviceExtension* device = Extension(index);
    device->ClassDeviceObject = &Device(index).classDevice;
    device->BusDeviceObject = Device(index).physicalDevice;
    device->RegistryDeviceObject = Device(index).physicalDevice;
    device->CommandRegisterBase = Camera(index).Profile().commandRegsBase;
    device->DevicePowerState = PowerDeviceD0;
    StoreGeneration(device, bus_.Generation());
    KeInitializeMutex(&device->DeviceMutex, 0);
    KeInitializeMutex(&device->RegisterMutex, 0);
    // Format7Mutex is initialised with level 1, where the other two get 0.
    KeInitializeMutex(&device->Format7Mutex, 1);
}

std::unique_ptr<streamclass::Request>
CameraRig::Send(SRB_COMMAND command, const std::function<void(HW_STREAM_REQUEST_BLOCK&)>& prepare,
                size_t index) {
    auto request = host_.NewRequest(Device(index), command);
    // prepare is optional; without it the SRB is sent as NewRequest built it.
    if (prepare)
        prepare(request->Srb());
    host_.Send(*request);
    return request;
}

std::vector<bus1394::RequestRecord> RequestsOf(const bus1394::Bus& bus, ULONG function) {
    // Matching records are copied in log order; the result is empty when none match.
    std::vector<bus1394::RequestRecord> matching;
    for (const auto& record : bus.Log())
        if (record.function == function)
            matching.push_back(record);
    return matching;
}

} // namespace kit
