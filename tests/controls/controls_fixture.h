// A camera with a feature of every kind the feature register model handles, on a frozen clock (so
// one-push and automatic modes stand still), its device extension prepared for register access,
// and a fresh registry in which the device has its own hardware key.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver_src/controls/feature_registers.h"
#include "driver_src/controls/feature_slots.h"
#include "driver_src/device/pool_tags.h"
#include "driver_src/device/register_map.h"
#include "platform/kernel/clock.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "tests/kit/camera_rig.h"

namespace controls_test {

inline constexpr ULONG kCommandBase = 0xF0F00000;

// Brightness and gamma: manual only. Gain: 16..1023 with automatic mode. Shutter: everything, with an
// absolute value from 0.00001 s to 2 s. Focus: one-push. Trigger delay: absolute, 0..0.1 s.
// Zoom: plain. The maker's exposure auto maximum: absolute, 0.0001..1 s. No hue.
inline const char* kProfile = R"({
  "name": "controls", "vendor_id": "0x000A47", "chip_id_hi": "0x11", "chip_id_lo": 1,
  "features": {
    "brightness": {"min": 0, "max": 1023, "value": 100},
    "gamma": {"min": 0, "max": 255, "value": 128},
    "gain": {"min": 16, "max": 1023, "value": 40, "auto": true},
    "shutter": {"min": 1, "max": 4095, "value": 1, "auto": true, "on_off": true, "one_push": true,
                "absolute": true, "unit": "s", "map": [[1, 0.00001], [1000, 0.01], [4095, 2.0]]},
    "focus": {"min": 0, "max": 3456, "value": 1600, "one_push": true, "auto": true},
    "trigger_delay": {"min": 0, "max": 4095, "absolute": true, "unit": "s", "abs_min": 0, "abs_max": 0.1},
    "zoom": {"min": 64, "max": 1855, "value": 640}
  },
  "maker": {"exposure_auto_max": {"min": 1, "max": 4095, "value": 2000, "auto": true, "absolute": true,
                                  "unit": "s", "abs_min": 0.0001, "abs_max": 1.0}}
})";

// The profile as a file; each `unit` is another camera of the model (its own EUI-64, so its own
// hardware key).
inline std::string ProfilePath(int unit = 1) {
    std::string text = kProfile;
    const std::string serial = "\"chip_id_lo\": 1";
    text.replace(text.find(serial), serial.size(), "\"chip_id_lo\": " + std::to_string(unit));
    const std::string path = ::testing::TempDir() + "controls-camera-" + std::to_string(unit) + ".json";
    std::ofstream(path) << text;
    return path;
}

// Register addresses of a feature at `offset` of the command registers.
inline ULONG InquiryAt(ULONG offset) {
    return kCommandBase + 0x500 + offset;
}
inline ULONG AbsoluteOffsetAt(ULONG offset) {
    return kCommandBase + 0x700 + offset;
}
inline ULONG ControlAt(ULONG offset) {
    return kCommandBase + 0x800 + offset;
}

// A value as the registry holds it.
struct StoredValue {
    ULONG type;
    std::vector<UCHAR> data;
    bool operator==(const StoredValue&) const = default;
};

inline StoredValue Dword(ULONG value) {
    return {REG_DWORD, {UCHAR(value), UCHAR(value >> 8), UCHAR(value >> 16), UCHAR(value >> 24)}};
}
inline StoredValue Single(float value) {
    return Dword(std::bit_cast<ULONG>(value));
}

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        kclock::Freeze();
        Restart();
    }
    // A new rig with cameras at power-up and an empty registry, for each case of a table.
    void Restart() {
        rig.reset();
        registry::OpenInMemoryStore();
        rig = std::make_unique<kit::CameraRig>(Profiles());
        for (size_t i = 0; i < rig->CameraCount(); ++i)
            rig->PrepareAsStartupWould(i);
        device = rig->Extension();
    }
    void TearDown() override {
        rig.reset();
        registry::CloseStore();
        kclock::SetSpeed(1);
        EXPECT_EQ(pool::Outstanding(kTagSettingsBuffer).blocks, 0u) << "a settings buffer was not freed";
        EXPECT_EQ(pool::Outstanding(kKeyObjectTag).blocks, 0u) << "a registry key was left open";
    }

    virtual kit::Profiles Profiles() { return {ProfilePath()}; }

    sim::Camera& Camera() { return rig->Camera(); }
    PDEVICE_OBJECT RegistryDevice(size_t camera = 0) { return rig->Extension(camera)->RegistryDeviceObject; }

    NTSTATUS SetUpSlot(FeatureSlot slot, DeviceExtension* on = nullptr) {
        on = on ? on : device;
        const FeatureSlotInfo& info = kFeatureSlots[slot];
        return SetUpFeature(on, info.Name, info.Offset, &on->Features[slot], FeatureRegisterBase(on, info));
    }

    // The camera's control word of a command-register feature, as a read would give it.
    ULONG CameraControl(ULONG offset) { return Camera().PeekRegister(ControlAt(offset)); }

    // Addresses of the requests of `function` the bus saw since the last ClearLog.
    std::vector<ULONG> Requests(ULONG function) {
        std::vector<ULONG> addresses;
        for (const auto& record : kit::RequestsOf(rig->Bus(), function))
            addresses.push_back(record.offsetLow);
        return addresses;
    }
    std::vector<ULONG> Writes() { return Requests(REQUEST_ASYNC_WRITE); }
    size_t Traffic() { return rig->Bus().Log().size(); }

    // Settings as a previous run of the driver (or another program) left them.
    void PutSetting(const std::u16string& name, const StoredValue& value, size_t camera = 0);
    void PutDword(const std::u16string& name, ULONG value, size_t camera = 0) {
        PutSetting(name, Dword(value), camera);
    }
    void PutSingle(const std::u16string& name, float value) { PutSetting(name, Single(value)); }
    std::optional<StoredValue> GetSetting(const std::u16string& name, size_t camera = 0);

    std::unique_ptr<kit::CameraRig> rig;
    DeviceExtension* device = nullptr;
};

} // namespace controls_test
