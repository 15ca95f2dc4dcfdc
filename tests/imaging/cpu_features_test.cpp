// The processor feature word: bits from CPUID leaf 1, computed once, same for every caller.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "driver_src/imaging/cpu_features.h"

namespace zeldcam {
namespace {

TEST(CpuFeatureFlags, BitsFollowCpuidLeafOne) {
    constexpr uint32_t kEdxMmxSseSse2 = (1u << 23) | (1u << 25) | (1u << 26);
    // MMX, SSE, SSE2, SSE3 and SSSE3 without SSE4.1; unrelated bits stay out of the word.
    EXPECT_EQ(CpuFeatureFlagsFromCpuid((1u << 0) | (1u << 9) | (1u << 28), kEdxMmxSseSse2 | 1u), 0x1Fu);
    EXPECT_EQ(CpuFeatureFlagsFromCpuid((1u << 19) | (1u << 20), 0), kCpuSse41 | kCpuSse42);
    EXPECT_EQ(CpuFeatureFlagsFromCpuid(0, 0), 0u);
}

TEST(CpuFeatureFlags, EveryThreadSeesTheSameWord) {
    std::vector<uint32_t> seen(8);
    std::vector<std::thread> threads;
    for (uint32_t& word : seen) {
        threads.emplace_back([&word] { word = CpuFeatureFlags(); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (uint32_t word : seen) {
        EXPECT_EQ(word, CpuFeatureFlags());
    }
#if defined(__x86_64__)
    EXPECT_TRUE(CpuFeatureFlags() & kCpuSse2); // part of every 64-bit x86 processor
#endif
}

} // namespace
} // namespace zeldcam
