#include "tests/kit/camera_rig.h"

#include <gtest/gtest.h>

#include "driver_src/device/adapter.h"
#include "platform/kernel/clock.h"

namespace kit {

CameraRig::CameraRig(const std::string& profile)
    : camera_(std::make_unique<sim::Camera>(sim::LoadProfile(profile))), host_(&DriverEntry) {
    PDEVICE_OBJECT node = bus_.AddNode(*camera_);
    EXPECT_EQ(host_.Load(), STATUS_SUCCESS);
    device_ = &host_.AddDevice(node);
}

CameraRig::~CameraRig() = default;

void CameraRig::PrepareAsStartupWould() {
    DeviceExtension* device = Extension();
    device->ClassDeviceObject = &device_->classDevice;
    device->BusDeviceObject = device_->physicalDevice;
    device->RegistryDeviceObject = device_->physicalDevice;
    device->CommandRegisterBase = camera_->Profile().commandRegsBase;
    device->DevicePowerState = PowerDeviceD0;
    StoreGeneration(device, bus_.Generation());
    KeInitializeMutex(&device->DeviceMutex, 0);
    KeInitializeMutex(&device->RegisterMutex, 0);
}

std::unique_ptr<streamclass::Request>
CameraRig::Send(SRB_COMMAND command, const std::function<void(HW_STREAM_REQUEST_BLOCK&)>& prepare) {
    auto request = host_.NewRequest(*device_, command);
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
