#include "tests/kit/camera_rig.h"

#include <gtest/gtest.h>

#include "driver_src/device/adapter.h"
#include "platform/kernel/clock.h"
#include "platform/registry/device_keys.h"

namespace kit {

CameraRig::CameraRig(const std::string& profile) : CameraRig(Profiles{profile}) {}

CameraRig::CameraRig(const Profiles& profiles) : host_(&DriverEntry) {
    EXPECT_EQ(host_.Load(), STATUS_SUCCESS);
    for (const std::string& profile : profiles) {
        cameras_.push_back(std::make_unique<sim::Camera>(sim::LoadProfile(profile)));
        PDEVICE_OBJECT node = bus_.AddNode(*cameras_.back());
        registry::AssignDeviceKey(node, registry::DeviceInstancePath(cameras_.back()->Profile().Eui64()));
        devices_.push_back(&host_.AddDevice(node));
    }
}

CameraRig::~CameraRig() {
    for (streamclass::StreamClassHost::Device* device : devices_)
        registry::ForgetDeviceKey(device->physicalDevice);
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
}

std::unique_ptr<streamclass::Request>
CameraRig::Send(SRB_COMMAND command, const std::function<void(HW_STREAM_REQUEST_BLOCK&)>& prepare,
                size_t index) {
    auto request = host_.NewRequest(Device(index), command);
    if (prepare)
        prepare(request->Srb());
    host_.Send(*request);
    return request;
}

std::vector<bus1394::RequestRecord> RequestsOf(const bus1394::Bus& bus, ULONG function) {
    std::vector<bus1394::RequestRecord> matching;
    for (const auto& record : bus.Log())
        if (record.function == function)
            matching.push_back(record);
    return matching;
}

} // namespace kit
