#include "driver_src/imaging/cpu_features.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace zeldcam {

namespace {

struct CpuidBit {
    bool InEcx; // else EDX
    uint32_t Bit;
    uint32_t Flag;
};

constexpr CpuidBit kCpuidBits[] = {
    {false, 23, kCpuMmx}, {false, 25, kCpuSse},  {false, 26, kCpuSse2}, {true, 0, kCpuSse3},
    {true, 9, kCpuSsse3}, {true, 19, kCpuSse41}, {true, 20, kCpuSse42},
};

// The cached word and its "computed" mark; see CpuFeatureFlags().
std::atomic<uint32_t> g_cpuFeatureFlags{0};
std::atomic<bool> g_cpuFeatureFlagsComputed{false};

uint32_t ReadCpuFeatureFlags() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_count(1, 0, &eax, &ebx, &ecx, &edx) == 0) {
        return 0;
    }
    return CpuFeatureFlagsFromCpuid(ecx, edx);
#else
    return 0;
#endif
}

} // namespace

uint32_t CpuFeatureFlagsFromCpuid(uint32_t ecx, uint32_t edx) {
    uint32_t flags = 0;
    for (const CpuidBit& bit : kCpuidBits) {
        const uint32_t reg = bit.InEcx ? ecx : edx;
        if ((reg >> bit.Bit) & 1u) {
            flags |= bit.Flag;
        }
    }
    return flags;
}

uint32_t CpuFeatureFlags() {
    if (g_cpuFeatureFlagsComputed.load(std::memory_order_acquire)) {
        return g_cpuFeatureFlags.load(std::memory_order_relaxed);
    }
    const uint32_t flags = ReadCpuFeatureFlags();
    g_cpuFeatureFlags.store(flags, std::memory_order_relaxed);
    g_cpuFeatureFlagsComputed.store(true, std::memory_order_release);
    return flags;
}

} // namespace zeldcam
