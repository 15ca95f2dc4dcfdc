// Defect correction of a 1280x960 raw frame with 1000 defects, beside the demosaic that follows it
// on the conversion thread (colour matrix and green smoothing, the processor's best tier) and a
// memcpy of the frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "driver_src/device/device_extension.h"
#include "driver_src/imaging/cpu_features.h"
#include "driver_src/imaging/defect_pixel_map.h"
#include "driver_src/imaging/demosaic.h"

namespace {

// The frame is one byte per pixel, so each raw frame is 1280 × 960 = 1,228,800 bytes.
constexpr uint32_t kWidth = 1280, kHeight = 960;

// A fixed seed gives every benchmark and every run the same pseudo-random bytes, with each draw
// truncated to its low byte.
std::vector<uint8_t> RawFrame() {
    std::vector<uint8_t> frame(size_t(kWidth) * kHeight);
    std::mt19937 random(3);
    for (uint8_t& b : frame)
        b = uint8_t(random());
    return frame;
}

// Copies one raw frame per iteration, the baseline for the two benchmarks below.
void Memcpy(benchmark::State& state) {
    const std::vector<uint8_t> from = RawFrame();
    std::vector<uint8_t> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    }
}

void CorrectDefects1000(benchmark::State& state) {
    DeviceExtension device{};
    device.Format7MaxWidth = kWidth;
    device.Format7MaxHeight = kHeight;
    CreateDefectPixelMap(&device, 0xF1F10000, 4096);
    std::vector<ULONG> list(1000);
    std::mt19937 random(5);
    // Columns are drawn from 4 to 1275 (4 + 0..1271), so no defect lies within four columns of
    // either edge; rows may be any of the 960.
    for (ULONG& c : list)
        c = DefectCoordinate(4 + random() % (kWidth - 8), random() % kHeight);
    ReplaceDefectList(&device, list.data(), ULONG(list.size()));
    std::vector<uint8_t> frame = RawFrame();
    const zeldcam::ImageDescriptor image{frame.data(), uint32_t(frame.size()), zeldcam::kFourccBy8, kWidth,
                                         kHeight,      int32_t(kWidth)};
    // The frame is corrected in place and is not refilled between iterations.
    for (auto _ : state) {
        CorrectDefects(&device, image);
        benchmark::DoNotOptimize(frame.data());
    }
    // Releases the map made by CreateDefectPixelMap above.
    FreeDefectPixelMap(&device);
}

void DemosaicMode5(benchmark::State& state) {
    const std::vector<uint8_t> frame = RawFrame();
    // RGB24 output takes three bytes per pixel, hence the row stride of kWidth * 3.
    std::vector<uint8_t> output(size_t(kWidth) * kHeight * 3);
    const zeldcam::ImageDescriptor destination{
        output.data(), uint32_t(output.size()), zeldcam::kFourccRgb24, kWidth, kHeight, int32_t(kWidth * 3)};
    // The nine values are the colour matrix, and the CPU feature flags come from the running
    // processor, so the demosaic picks its best tier.
    const zeldcam::DemosaicOptions options{5,
                                           zeldcam::CpuFeatureFlags(),
                                           {90, -20, -6, -12, 84, -8, -4, -24, 92},
                                           zeldcam::CpuExtendedFeatureFlags()};
    for (auto _ : state) {
        zeldcam::Demosaic(destination, frame.data(), 0, options);
        benchmark::DoNotOptimize(output.data());
    }
}

BENCHMARK(Memcpy);
BENCHMARK(CorrectDefects1000);
BENCHMARK(DemosaicMode5);

} // namespace

BENCHMARK_MAIN();
