// The bus reaches a camera from several threads at once: its cycle thread pulls packets while
// requests read and write registers and tests inject faults. Run under the thread sanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/sim/camera_bus.h"

namespace {

using namespace simtest;

// A port whose notices come in on the writing thread while the cycle thread pulls.
class CountingPort : public bus1394::BusPort {
public:
    uint64_t CurrentCycle() const override { return cycle.load(); }
    void TransmissionChanged() override { ++changes; }
    std::atomic<uint64_t> cycle{0};
    std::atomic<int> changes{0};
};

TEST(CameraConcurrency, CycleThreadAndRegisterTrafficShareTheCamera) {
    sim::Camera camera(sim::LoadProfile("color-f7"));
    CountingPort port;
    camera.Connect(&port);
    std::atomic<bool> done{false};
    std::thread cycles([&] {
        bus1394::IsochBurst burst;
        uint64_t next = 0;
        for (uint64_t cycle = 0; !done; ++cycle) {
            port.cycle = cycle;
            camera.PullIsochPackets(cycle, 1, burst, next);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        Write(camera, kBase + 0x614, i % 2 ? 0x80000000 : 0);       // ISO_EN
        Write(camera, kBase + 0x820, 1u << 25 | uint32_t(i % 600)); // gain
        Write(camera, kBase + 0x62C, 0x80000000);                   // software trigger
        if (i % 100 == 0) {
            camera.InjectTransmitFault({sim::TransmitFault::DropPacket, 1});
            camera.CurrentTransmitSettings();
        }
    }
    done = true;
    cycles.join();
    camera.Disconnect();
    EXPECT_FALSE(camera.Transmitting());
    EXPECT_GT(port.changes, 0);
}

} // namespace
