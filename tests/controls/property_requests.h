// A started camera on the rig and device property requests sent to it as the stream class sends
// them: a STREAM_PROPERTY_DESCRIPTOR in the SRB, the input either the bare KSPROPERTY or a longer
// buffer the test fills behind it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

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

// A buffer of `size` bytes filled with a pattern, so a test sees whether anything was written.
inline constexpr uint8_t kUntouched = 0xAB;
inline std::vector<uint8_t> Untouched(size_t size) {
    return std::vector<uint8_t>(size, kUntouched);
}

template <typename T> T FieldAt(const std::vector<uint8_t>& buffer, size_t offset) {
    T value;
    std::memcpy(&value, buffer.data() + offset, sizeof(value));
    return value;
}
template <typename T> void PutField(std::vector<uint8_t>& buffer, size_t offset, T value) {
    std::memcpy(buffer.data() + offset, &value, sizeof(value));
}

class PropertyRequests : public ::testing::Test {
protected:
    void Start(const std::string& profile) {
        rig.reset();
        registry::CloseStore();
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
    // The driver unloaded and loaded again (its settings stored and restored), the camera reset by
    // the new start-up; the clock stands still again afterwards.
    NTSTATUS RestartDriver() {
        kclock::SetSpeed(200);
        const NTSTATUS status = rig->Restart();
        kclock::Freeze();
        return status;
    }

    // A property request; `input` (inputSize bytes) defaults to the bare KSPROPERTY, else its first
    // 24 bytes are overwritten with the KSPROPERTY.
    Answer Call(SRB_COMMAND command, const GUID& set, ULONG id, void* data, ULONG dataSize,
                void* input = nullptr, ULONG inputSize = 0) {
        KSPROPERTY property{set, id, command == SRB_GET_DEVICE_PROPERTY ? KSPROPERTY_TYPE_GET : 2u};
        if (input)
            std::memcpy(input, &property, sizeof(property));
        STREAM_PROPERTY_DESCRIPTOR descriptor{input ? static_cast<KSPROPERTY*>(input) : &property, 0, data,
                                              input ? inputSize : ULONG(sizeof(property)), dataSize};
        auto request = rig->Send(
            command, [&](HW_STREAM_REQUEST_BLOCK& srb) { srb.CommandData.PropertyInfo = &descriptor; });
        return {request->Srb().Status, request->Srb().ActualBytesTransferred};
    }
    Answer Get(const GUID& set, ULONG id, std::vector<uint8_t>& data, size_t size) {
        return Call(SRB_GET_DEVICE_PROPERTY, set, id, data.data(), ULONG(size));
    }
    Answer Set(const GUID& set, ULONG id, std::vector<uint8_t>& data, size_t size) {
        return Call(SRB_SET_DEVICE_PROPERTY, set, id, data.data(), ULONG(size));
    }
    // Sets whose data buffer repeats the input's layout: `input` serves as both.
    Answer SetWithLayout(const GUID& set, ULONG id, std::vector<uint8_t>& input, size_t dataSize) {
        return Call(SRB_SET_DEVICE_PROPERTY, set, id, input.data(), ULONG(dataSize), input.data(),
                    ULONG(input.size()));
    }

    Answer Get(const GUID& set, ULONG id, void* data, ULONG size) {
        return Call(SRB_GET_DEVICE_PROPERTY, set, id, data, size);
    }
    Answer Set(const GUID& set, ULONG id, void* data, ULONG size) {
        return Call(SRB_SET_DEVICE_PROPERTY, set, id, data, size);
    }

    // A standard item's record with a value and flags (manual by default).
    KSPROPERTY_VIDEOPROCAMP_S Item(LONG value = 0, ULONG flags = KSPROPERTY_VIDEOPROCAMP_FLAGS_MANUAL) {
        KSPROPERTY_VIDEOPROCAMP_S item{};
        item.Value = value;
        item.Flags = flags;
        return item;
    }
    // A command-register feature's control word as the camera holds it.
    ULONG CameraControlWord(ULONG offset) {
        return rig->Camera().PeekRegister(Device()->CommandRegisterBase + 0x800 + offset);
    }

    // Bus requests since the last ClearTraffic.
    void ClearTraffic() { rig->Bus().ClearLog(); }
    size_t Traffic() { return rig->Bus().Log().size(); }

    std::unique_ptr<kit::CameraRig> rig;
};

} // namespace controls_test
