// The GStreamer element's one copy per frame (the pin's read buffer into a downstream buffer,
// turned top-down) beside a plain memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "gst/top_down_copy.h"

namespace {

// One VGA frame size for both benchmarks: the Memcpy arguments are 640x480 = 307200 and 640x480x3
// = 921600 bytes, the same byte counts as the GRAY8 and BGR copies below.
constexpr uint32_t kWidth = 640, kHeight = 480;

void Memcpy(benchmark::State& state) {
    const size_t bytes = size_t(state.range(0));
    std::vector<uint8_t> from(bytes, 7), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        // DoNotOptimize on the destination keeps the copy from being dropped as unused.
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// bytesPerPixel is 1 for GRAY8 and 3 for BGR; with bottomUp set, the copy has to turn the rows
// over as it goes.
void ElementCopy(benchmark::State& state, uint32_t bytesPerPixel, bool bottomUp) {
    zeldcam::StreamFormat format;
    format.width = kWidth, format.height = kHeight, format.stride = kWidth * bytesPerPixel;
    format.bottomUp = bottomUp, format.interval = 333333;
    // The destination stride is the source stride rounded up to a multiple of 4: 640 and 1920 stay
    // as they are, while 1921 would become 1924.
    const uint32_t stride = (format.stride + 3) & ~3u;
    std::vector<uint8_t> from(size_t(format.stride) * kHeight, 7), to(size_t(stride) * kHeight);
    for (auto _ : state) {
        zeldcam::gst::CopyTopDown(format, from.data(), stride, to.data());
        benchmark::DoNotOptimize(to.data());
    }
    // Bytes are counted from the source size, so the rate can be set against Memcpy of the same
    // number of bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(from.size()));
}

BENCHMARK(Memcpy)->Arg(kWidth* kHeight)->Arg(kWidth* kHeight * 3);
BENCHMARK_CAPTURE(ElementCopy, GRAY8_640x480, 1, false);
BENCHMARK_CAPTURE(ElementCopy, BGR_640x480_flipped, 3, true);

} // namespace

BENCHMARK_MAIN();
