// Throughput of the image routines, tier by tier, beside a memcpy of the same output bytes in the
// same run. Each routine reads the same source and writes the same destination every iteration
// (a warm frame), as the memcpy does.
//   build/bin/bench_imaging --benchmark_filter='1280x960'
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver_src/imaging/cpu_features.h"
#include "driver_src/imaging/demosaic.h"
#include "driver_src/imaging/grey_expand.h"
#include "driver_src/imaging/rgb_swap.h"

namespace zeldcam {
namespace {

// Names a set of CPU feature bits that a routine is told it may use; a routine run with a tier
// picks code for no feature outside it.
struct Tier {
    const char* Name;
    uint32_t Flags;    // feature word
    uint32_t Extended; // extended feature word
};
// Each tier keeps the bits of the tiers below it; avx2 and avx512 keep the SSE bits in Flags and
// add their bits in the extended word.
constexpr Tier kTiers[] = {{"scalar", 0, 0},
                           {"sse2", kCpuSse2, 0},
                           {"ssse3", kCpuSse2 | kCpuSsse3, 0},
                           {"sse41", kCpuSse2 | kCpuSsse3 | kCpuSse41, 0},
                           {"avx2", kCpuSse2 | kCpuSsse3 | kCpuSse41, kCpuExtAvx2},
                           {"avx512", kCpuSse2 | kCpuSsse3 | kCpuSse41, kCpuExtAvx2 | kCpuExtAvx512}};

// True only when every bit of both words is present on this processor; the scalar tier asks for no
// bits, so it always passes.
bool ProcessorOffers(const Tier& tier) {
    return (CpuFeatureFlags() & tier.Flags) == tier.Flags &&
           (CpuExtendedFeatureFlags() & tier.Extended) == tier.Extended;
}

struct FrameSize {
    uint32_t Width, Height;
};
constexpr FrameSize kSizes[] = {{640, 480}, {1280, 960}, {2048, 1536}};

// The mode values each demosaic case is registered with; each shows in the benchmark name as
// /modeN.
constexpr uint32_t kModes[] = {0, 1, 4, 5};

// A fixed linear congruential sequence, so every run and every tier reads the same bytes; each
// byte is i % 251 plus the state's top 4 bits (0..15), and the cast wraps sums above 255.
std::vector<uint8_t> TestPattern(size_t bytes) {
    std::vector<uint8_t> data(bytes);
    uint32_t state = 12345;
    for (size_t i = 0; i < bytes; ++i) {
        state = state * 1103515245u + 12345u;
        data[i] = static_cast<uint8_t>((i % 251) + (state >> 28));
    }
    return data;
}

// Bytes count the output written; Mpixel/s becomes a rate over elapsed time, e.g. 307200 pixels of
// 640x480 run 1000 times in one second gives 307.2.
void SetPixelCounters(benchmark::State& state, uint64_t pixels, uint64_t outputBytes) {
    state.SetBytesProcessed(int64_t(state.iterations() * outputBytes));
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(pixels) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// A frame `offset` bytes past a 64-byte boundary. Capture allocators hand out page-aligned
// frames, where every tier can use its streaming stores; an offset shows the cost of a frame
// that starts elsewhere.
class FrameBytes {
public:
    // The storage holds the frame, the offset and up to 64 bytes of padding that align the start.
    FrameBytes(size_t size, size_t offset) : storage_(size + offset + kAlignment), size_(size) {
        const auto base = reinterpret_cast<uintptr_t>(storage_.data());
        // The padding is (64 - base % 64) % 64: a base at 16 past a boundary gets 48, and an
        // already aligned base gets 0 rather than 64; the offset is then added.
        data_ = storage_.data() + ((kAlignment - base % kAlignment) % kAlignment) + offset;
    }
    // A const method hands out a writable pointer, so a const FrameBytes can still serve as a
    // destination.
    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    static constexpr size_t kAlignment = 64;
    std::vector<uint8_t> storage_;
    size_t size_;
    uint8_t* data_;
};

void BenchDemosaic(benchmark::State& state, Tier tier, FrameSize size, uint32_t fourcc, uint32_t mode,
                   size_t frameOffset) {
    // Only RGB3 gets 3 bytes per pixel; any other FourCC gets 4.
    const uint32_t bpp = fourcc == kFourccRgb24 ? 3 : 4;
    // The raw source has one byte per pixel; only the output is placed with an offset.
    const std::vector<uint8_t> source = TestPattern(size_t(size.Width) * size.Height);
    const FrameBytes output(size_t(size.Width) * size.Height * bpp, frameOffset);
    // The destination stride is width x bytes per pixel, with no padding between rows.
    const ImageDescriptor dst{output.data(), uint32_t(output.size()),  fourcc, size.Width,
                              size.Height,   int32_t(size.Width * bpp)};
    // The tier's two feature words go into the options, so Demosaic keeps to that tier's code.
    const DemosaicOptions options{mode, tier.Flags, {90, -20, -6, -12, 84, -8, -4, -24, 92}, tier.Extended};
    for (auto _ : state) {
        Demosaic(dst, source.data(), 0, options);
        benchmark::DoNotOptimize(output.data());
        // ClobberMemory makes the compiler treat memory as read after each call, so repeated
        // writes to the same destination are not merged or dropped.
        benchmark::ClobberMemory();
    }
    SetPixelCounters(state, uint64_t(size.Width) * size.Height, output.size());
}

// Signature shared by the conversions of a top-down camera frame into a bottom-up RGB3 frame.
using ConversionToRgb24 = void (*)(const ImageDescriptor& destination, const ImageDescriptor& source,
                                   const Tier& tier);

// The source rows are width x sourcePixelBytes long, and the destination is always three bytes per
// pixel.
void BenchConversionToRgb24(benchmark::State& state, ConversionToRgb24 convert, uint32_t sourceFourcc,
                            uint32_t sourcePixelBytes, Tier tier, FrameSize size) {
    std::vector<uint8_t> input = TestPattern(size_t(size.Width) * size.Height * sourcePixelBytes);
    std::vector<uint8_t> output(size_t(size.Width) * size.Height * 3);
    const ImageDescriptor src{input.data(), uint32_t(input.size()),
                              sourceFourcc, size.Width,
                              size.Height,  int32_t(size.Width * sourcePixelBytes)};
    const ImageDescriptor dst{output.data(), uint32_t(output.size()), kFourccRgb24, size.Width,
                              size.Height,   int32_t(size.Width * 3)};
    for (auto _ : state) {
        convert(dst, src, tier);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    SetPixelCounters(state, uint64_t(size.Width) * size.Height, output.size());
}

void BenchMemcpy(benchmark::State& state, size_t bytes) {
    const std::vector<uint8_t> from = TestPattern(bytes);
    std::vector<uint8_t> to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    // The baseline counts the same output bytes the routines count, so the two byte rates compare
    // directly.
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}

std::string SizeName(FrameSize size) {
    return std::to_string(size.Width) + "x" + std::to_string(size.Height);
}

// These conversions have no tier of their own for SSSE3 alone (it picks the SSE2 one) nor for
// AVX-512 (it picks the AVX2 one); those without an AVX2 tier leave it out too.
void RegisterConversionToRgb24(const char* name, ConversionToRgb24 convert, uint32_t sourceFourcc,
                               uint32_t sourcePixelBytes, bool hasAvx2Tier) {
    // Tiers the processor lacks are skipped, as are ssse3 and anything with the AVX-512 bit;
    // without an AVX2 tier, any tier with extended bits is skipped too.
    for (const Tier& tier : kTiers) {
        if (!ProcessorOffers(tier) || std::string(tier.Name) == "ssse3" || (tier.Extended & kCpuExtAvx512) ||
            (!hasAvx2Tier && tier.Extended != 0)) {
            continue;
        }
        for (FrameSize size : kSizes) {
            // Gives names such as ExpandGrey/sse2/1280x960, which the size filter in the usage
            // line matches.
            const std::string fullName = std::string(name) + "/" + tier.Name + "/" + SizeName(size);
            benchmark::RegisterBenchmark(fullName.c_str(), BenchConversionToRgb24, convert, sourceFourcc,
                                         sourcePixelBytes, tier, size)
                ->Unit(benchmark::kMicrosecond);
        }
    }
}

void RegisterAll() {
    for (FrameSize size : kSizes) {
        // A memcpy baseline for each size at 3 and 4 bytes per pixel, e.g. 1280x960x3 = 3686400
        // bytes, the size of an RGB3 output.
        for (uint32_t bpp : {3u, 4u}) {
            const size_t bytes = size_t(size.Width) * size.Height * bpp;
            benchmark::RegisterBenchmark(("Memcpy/" + std::to_string(bytes)).c_str(), BenchMemcpy, bytes);
        }
    }
    // Each offered tier gets 3 sizes x 2 FourCCs x 4 modes = 24 demosaic cases, plus the two
    // offset cases.
    for (const Tier& tier : kTiers) {
        if (!ProcessorOffers(tier)) {
            continue;
        }
        for (FrameSize size : kSizes) {
            for (uint32_t fourcc : {kFourccRgb24, kFourccRgb32}) {
                for (uint32_t mode : kModes) {
                    const std::string name = std::string("Demosaic/") + tier.Name + "/" +
                                             (fourcc == kFourccRgb24 ? "RGB3" : "RGB4") + "/" +
                                             SizeName(size) + "/mode" + std::to_string(mode);
                    // An offset of 0 puts the output on a 64-byte boundary.
                    benchmark::RegisterBenchmark(name.c_str(), BenchDemosaic, tier, size, fourcc, mode, 0)
                        ->Unit(benchmark::kMicrosecond);
                }
                // The same frame 16 bytes past a boundary, as a plain heap block starts.
                if (size.Width == 1280 && fourcc == kFourccRgb24) {
                    // Only modes 0 and 5 are measured unaligned, at 1280x960 RGB3.
                    for (uint32_t mode : {0u, 5u}) {
                        const std::string name = std::string("Demosaic/") + tier.Name + "/RGB3/" +
                                                 SizeName(size) + "/mode" + std::to_string(mode) +
                                                 "/offset16";
                        benchmark::RegisterBenchmark(name.c_str(), BenchDemosaic, tier, size, fourcc, mode,
                                                     16)
                            ->Unit(benchmark::kMicrosecond);
                    }
                }
            }
        }
    }
    // The camera's RGB8 has no FourCC of its own; the conversion reads none.
    RegisterConversionToRgb24(
        "ExpandGrey",
        [](const ImageDescriptor& dst, const ImageDescriptor& src, const Tier& tier) {
            // Passes both feature words, since grey expansion has an AVX2 tier.
            ExpandGreyToRgb24(dst, src, tier.Flags, tier.Extended);
        },
        kFourccY800, 1, true);
    RegisterConversionToRgb24(
        "SwapRedBlue",
        [](const ImageDescriptor& dst, const ImageDescriptor& src, const Tier& tier) {
            // Passes only the base feature word, matching hasAvx2Tier false below.
            SwapRedBlueAndFlip(dst, src, tier.Flags);
        },
        0, 3, false);
}

} // namespace
} // namespace zeldcam

int main(int argc, char** argv) {
    // Initialize parses and removes the library's own flags; registration then adds only tiers
    // this processor offers.
    benchmark::Initialize(&argc, argv);
    zeldcam::RegisterAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
