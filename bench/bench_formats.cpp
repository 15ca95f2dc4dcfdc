// What learning a camera's formats costs: a Format_7 packet-size sweep beside the bare register
// traffic it consists of (the same writes and reads, without the driver's logic), a sweep answered
// from its cache, a data intersection through the stream class, and a whole start-up of a Format_7
// camera (four sweeps of 2048 packet sizes) beside one of a fixed-format camera.
//   build/bin/bench_formats
#include <benchmark/benchmark.h>

#include <cstring>

#include "driver_src/device/register_access.h"
#include "driver_src/device/register_map.h"
#include "driver_src/stream/format7_timing.h"
#include "platform/kernel/clock.h"
#include "platform/registry/registry_store.h"
#include "tests/kit/camera_rig.h"

namespace {

// color-f7, started: its Mono8 mode is the one measured (packets of 4 to 8192 bytes).
struct StartedCamera {
    StartedCamera() {
        kclock::SetSpeed(1000); // start-up's settle and polls are not what is measured
        registry::OpenInMemoryStore();
        ok = NT_SUCCESS(rig.Start());
    }
    ~StartedCamera() {
        registry::CloseStore();
        kclock::SetSpeed(1);
    }
    DeviceExtension* Device() { return rig.Extension(); }
    ModeEntry& Mono() { return rig.Extension()->ModeList.Items[0]; }

    kit::CameraRig rig{"color-f7"};
    bool ok = false;
};

void SweepUncached(benchmark::State& state) {
    StartedCamera camera;
    const ULONG heights[] = {472, 480}; // alternate, so every sweep measures
    size_t round = 0;
    for (auto _ : state) {
        GrowableList<PacketSweepItem> sweep{};
        if (!NT_SUCCESS(SweepFormat7Packets(camera.Device(), camera.Mono(), 640, heights[round++ % 2], &sweep)))
            state.SkipWithError("sweep failed");
        benchmark::DoNotOptimize(sweep.Count);
        FreeList(sweep, PoolTag("ZcSw"));
    }
    state.counters["packet_sizes"] = 2048;
}
BENCHMARK(SweepUncached)->Unit(benchmark::kMillisecond);

// The sweep's own traffic without the driver: per packet size one BYTE_PER_PACKET write and the
// VALUE_SETTING and FRAME_INTERVAL_INQ reads.
void SweepTrafficOnly(benchmark::State& state) {
    StartedCamera camera;
    const ULONG csr = camera.Mono().CsrAddress;
    for (auto _ : state) {
        ULONG value = 0;
        for (ULONG bytes = 4; bytes <= 8192; bytes += 4) {
            WriteRegister(camera.Device(), csr + regs::format7::BYTE_PER_PACKET, bytes << 16);
            ReadRegister(camera.Device(), csr + regs::format7::VALUE_SETTING, &value);
            ReadRegister(camera.Device(), csr + regs::format7::FRAME_INTERVAL_INQ, &value);
        }
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(SweepTrafficOnly)->Unit(benchmark::kMillisecond);

void SweepCached(benchmark::State& state) {
    StartedCamera camera;
    for (auto _ : state) {
        GrowableList<PacketSweepItem> sweep{};
        SweepFormat7Packets(camera.Device(), camera.Mono(), 640, 480, &sweep);
        benchmark::DoNotOptimize(sweep.Count);
        FreeList(sweep, PoolTag("ZcSw"));
    }
}
BENCHMARK(SweepCached)->Unit(benchmark::kMicrosecond);

// A client's data intersection of the scalable Y800 range at a size already probed.
void DataIntersection(benchmark::State& state) {
    StartedCamera camera;
    const DeviceExtension* device = camera.Device();
    std::vector<uint8_t> range(sizeof(KS_DATARANGE_VIDEO_PALETTE));
    std::memcpy(range.data(), device->PublishedRanges[0], range.size());
    reinterpret_cast<KS_DATARANGE_VIDEO*>(range.data())->VideoInfoHeader.bmiHeader.biWidth = 648;
    std::vector<uint8_t> format(sizeof(KS_DATAFORMAT_VIDEOINFO_PALETTE));
    ULONG bytes = 0;
    for (auto _ : state) {
        if (!NT_SUCCESS(camera.rig.Host().DataIntersection(camera.rig.Device(), 0,
                                                          reinterpret_cast<KSDATARANGE*>(range.data()), format,
                                                          &bytes)))
            state.SkipWithError("intersection failed");
    }
}
BENCHMARK(DataIntersection)->Unit(benchmark::kMicrosecond);

// A whole start-up (and shutdown) with the clock sped up so the waits vanish.
void StartUp(benchmark::State& state, const char* profile) {
    kclock::SetSpeed(1000);
    registry::OpenInMemoryStore();
    for (auto _ : state) {
        kit::CameraRig rig(profile);
        if (!NT_SUCCESS(rig.Start()))
            state.SkipWithError("start-up failed");
    }
    registry::CloseStore();
    kclock::SetSpeed(1);
}
BENCHMARK_CAPTURE(StartUp, color_f7, "color-f7")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StartUp, mono_fixed, "mono-fixed")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
