// Reaching a simulated camera the way the bus does: quadlets in bus byte order through its bus
// side, with the virtual clock frozen so that camera time moves only when a test steps it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/common/bus_order.h"
#include "platform/kernel/clock.h"
#include "sim/camera.h"
#include "sim/ieee_single.h"

namespace simtest {

inline constexpr uint32_t kBase = 0xF0F00000; // command registers of every built-in profile
inline constexpr uint32_t kMaker = 0xF1F00000;
inline constexpr LONGLONG kMs = 10'000; // 100 ns units per millisecond

inline NTSTATUS TryRead(sim::Camera& camera, uint32_t address, uint32_t& value) {
    uint8_t bytes[4] = {};
    const NTSTATUS status = camera.ReadAsync(address, bytes, 4);
    value = LoadBusQuadlet(bytes);
    return status;
}

// One quadlet; a failed read fails the test and gives 0xDEADBEEF.
inline uint32_t Read(sim::Camera& camera, uint32_t address) {
    uint32_t value = 0;
    const NTSTATUS status = TryRead(camera, address, value);
    EXPECT_EQ(status, STATUS_SUCCESS) << std::hex << "read of 0x" << address;
    return status == STATUS_SUCCESS ? value : 0xDEADBEEF;
}

inline NTSTATUS Write(sim::Camera& camera, uint32_t address, uint32_t value) {
    uint8_t bytes[4];
    StoreBusQuadlet(bytes, value);
    return camera.WriteAsync(address, bytes, 4);
}

inline float ReadSingle(sim::Camera& camera, uint32_t address) {
    return sim::SingleFromBits(Read(camera, address));
}

inline NTSTATUS WriteSingle(sim::Camera& camera, uint32_t address, float value) {
    return Write(camera, address, sim::SingleBits(value));
}

// The address a pointer register designates.
inline uint32_t Pointed(sim::Camera& camera, uint32_t pointerRegister) {
    return Read(camera, pointerRegister) << 2 | 0xF0000000;
}

inline sim::CameraProfile ProfileFrom(const std::string& json) {
    return sim::ParseProfile(json, "test.json");
}

// The identity every inline test profile starts with; sections are appended after it.
inline std::string TestProfile(const std::string& sections) {
    return R"({"name":"test","vendor_id":1,"chip_id_hi":1,"chip_id_lo":1,"speed":"S800")" +
           (sections.empty() ? std::string() : "," + sections) + "}";
}

// A test with the virtual clock frozen for its whole run.
class FrozenClockTest : public ::testing::Test {
protected:
    FrozenClockTest() { kclock::Freeze(); }
    ~FrozenClockTest() override { kclock::SetSpeed(1); }
    static void AdvanceMs(double ms) { kclock::Advance(LONGLONG(ms * kMs)); }
};

} // namespace simtest
