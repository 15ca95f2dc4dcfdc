// Property requests as the stream class hands them to the driver, on a started camera whose clock
// then stands still (automatic modes do not move under a test).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "include/zeldcam/identifiers.h"
#include "include/zeldcam/property_records.h"
#include "platform/kernel/clock.h"
#include "platform/registry/registry_store.h"
#include "tests/kit/camera_rig.h"

namespace controls_test {

struct Answer {
    NTSTATUS status;
    ULONG returned;
};

class PropertyTest : public ::testing::Test {
protected:
    void Start(const std::string& profile) {
        kclock::SetSpeed(200);
        registry::OpenInMemoryStore();
        rig = std::make_unique<kit::CameraRig>(profile);
        ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
        kclock::Freeze(); // automatic modes stand still from here
    }
    void TearDown() override {
        rig.reset();
        registry::CloseStore();
        kclock::SetSpeed(1);
    }
    DeviceExtension* Device() { return rig->Extension(); }

    // A property request as the stream class hands it over; `input` defaults to the bare KSPROPERTY.
    Answer Call(SRB_COMMAND command, const GUID& set, ULONG id, void* data, ULONG dataSize, void* input = nullptr,
                ULONG inputSize = 0) {
        KSPROPERTY property{set, id, command == SRB_GET_DEVICE_PROPERTY ? KSPROPERTY_TYPE_GET : 2u};
        if (input)
            std::memcpy(input, &property, sizeof(property));
        STREAM_PROPERTY_DESCRIPTOR descriptor{input ? static_cast<KSPROPERTY*>(input) : &property, 0, data,
                                              input ? inputSize : ULONG(sizeof(property)), dataSize};
        auto request = rig->Send(command, [&](HW_STREAM_REQUEST_BLOCK& srb) { srb.CommandData.PropertyInfo = &descriptor; });
        return {request->Srb().Status, request->Srb().ActualBytesTransferred};
    }
    Answer Get(const GUID& set, ULONG id, void* data, ULONG size) { return Call(SRB_GET_DEVICE_PROPERTY, set, id, data, size); }
    Answer Set(const GUID& set, ULONG id, void* data, ULONG size) { return Call(SRB_SET_DEVICE_PROPERTY, set, id, data, size); }

    KSPROPERTY_VIDEOPROCAMP_S Item(LONG value = 0, ULONG flags = KSPROPERTY_VIDEOPROCAMP_FLAGS_MANUAL) {
        KSPROPERTY_VIDEOPROCAMP_S item{};
        item.Value = value;
        item.Flags = flags;
        return item;
    }
    ULONG CameraControlWord(ULONG offset) { return rig->Camera().PeekRegister(Device()->CommandRegisterBase + 0x800 + offset); }

    std::unique_ptr<kit::CameraRig> rig;
};

} // namespace controls_test
