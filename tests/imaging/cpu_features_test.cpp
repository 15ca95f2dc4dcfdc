// The processor feature words: bits from CPUID leaf 1, and AVX2 and AVX-512 only where the
// operating system saves their registers; each computed once, the same for every caller.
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

// The extended word is checked on processor bits and the XCR0 state mask together. 0x7 saves x87,
// SSE and AVX state, and 0xE7 adds the three AVX-512 components. 0x67 lacks the ZMM upper halves,
// 0xE5 lacks SSE and 0x3 lacks AVX.
TEST(CpuExtendedFeatureFlags, EachTierNeedsTheProcessorAndTheOperatingSystem) {
    constexpr uint32_t kOsxsave = 1u << 27, kAvx2 = 1u << 5;
    // AVX-512 here needs EBX bits 16 and 30 and ECX bit 1 together. The byte-lanes case keeps only
    // bit 16, so dropping bit 30 alone must withdraw the AVX-512 tier.
    constexpr uint32_t kAvx512 = (1u << 16) | (1u << 30), kVbmi = 1u << 1;
    constexpr uint32_t kBoth = kCpuExtAvx2 | kCpuExtAvx512;
    struct Case {
        const char* What;
        uint32_t Leaf1Ecx, Leaf7Ebx, Leaf7Ecx;
        uint64_t Xcr0;
        uint32_t Word;
    };
    // A complemented constant such as ~kAvx2 sets every other bit, so it checks that no other bits
    // stand in for the one that is missing.
    const Case cases[] = {
        {"AVX2 present", kOsxsave, kAvx2, 0, 0x7, kCpuExtAvx2},
        {"AVX-512 present", kOsxsave, kAvx2 | kAvx512, kVbmi, 0xE7, kBoth},
        {"AVX-512 state not saved", kOsxsave, kAvx2 | kAvx512, kVbmi, 0x67, kCpuExtAvx2},
        {"no byte lanes (BW)", kOsxsave, kAvx2 | (1u << 16), kVbmi, 0xE7, kCpuExtAvx2},
        {"no byte permutes (VBMI)", kOsxsave, kAvx2 | kAvx512, ~kVbmi, 0xE7, kCpuExtAvx2},
        {"AVX-512 without AVX2", kOsxsave, ~kAvx2, kVbmi, 0xE7, 0},
        {"no AVX2", kOsxsave, ~kAvx2, 0, 0x7, 0},
        {"no OSXSAVE", ~kOsxsave, kAvx2 | kAvx512, kVbmi, 0xE7, 0},
        {"upper halves not saved", kOsxsave, kAvx2, 0, 0x3, 0},
        {"XMM registers not saved", kOsxsave, kAvx2 | kAvx512, kVbmi, 0xE5, 0},
    };
    for (const Case& c : cases) {
        // c.What names the row that failed.
        EXPECT_EQ(CpuExtendedFeatureFlagsFromCpuid(c.Leaf1Ecx, c.Leaf7Ebx, c.Leaf7Ecx, c.Xcr0), c.Word)
            << c.What;
    }
}

TEST(CpuFeatureFlags, EveryThreadSeesTheSameWords) {
    struct Words {
        uint32_t Flags, Extended;
    };
    // Each thread writes only its own element, and all are joined before any element is read, so
    // the elements need no lock.
    std::vector<Words> seen(8);
    std::vector<std::thread> threads;
    for (Words& words : seen) {
        threads.emplace_back([&words] { words = {CpuFeatureFlags(), CpuExtendedFeatureFlags()}; });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (const Words& words : seen) {
        EXPECT_EQ(words.Flags, CpuFeatureFlags());
        EXPECT_EQ(words.Extended, CpuExtendedFeatureFlags());
    }
    // On the machine running the test, only the two extended bits may appear, and AVX-512 never
    // appears without AVX2.
    EXPECT_EQ(CpuExtendedFeatureFlags() & ~(kCpuExtAvx2 | kCpuExtAvx512), 0u);
    if (CpuExtendedFeatureFlags() & kCpuExtAvx512) {
        EXPECT_TRUE(CpuExtendedFeatureFlags() & kCpuExtAvx2);
    }
#if defined(__x86_64__)
    EXPECT_TRUE(CpuFeatureFlags() & kCpuSse2); // part of every 64-bit x86 processor
#endif
}

} // namespace
} // namespace zeldcam
