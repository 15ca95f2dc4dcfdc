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

constexpr uint32_t kLeaf1EcxOsxsave = 1u << 27;
constexpr uint32_t kLeaf7EbxAvx2 = 1u << 5;
// bit 1: XMM registers, bit 2: upper YMM halves
constexpr uint64_t kXcr0SseAndAvxState = 0x6;
// AVX512F, AVX512BW
constexpr uint32_t kLeaf7EbxAvx512 = (1u << 16) | (1u << 30);
constexpr uint32_t kLeaf7EcxAvx512Vbmi = 1u << 1;
// bit 5: mask registers, bit 6: upper halves of ZMM0-15, bit 7: ZMM16-31
constexpr uint64_t kXcr0Avx512State = 0xE0;

bool AllBitsSet(uint64_t word, uint64_t bits) {
    return (word & bits) == bits;
}

// A word read from the processor once and kept. The value is stored before it is marked as
// computed, so a caller sees either "not yet" (and computes the same value itself) or the word.
struct CachedWord {
    std::atomic<uint32_t> Value{0};
    std::atomic<bool> Computed{false};
};

uint32_t ReadOnce(CachedWord& word, uint32_t (*read)()) {
    if (word.Computed.load(std::memory_order_acquire)) {
        return word.Value.load(std::memory_order_relaxed);
    }
    const uint32_t value = read();
    word.Value.store(value, std::memory_order_relaxed);
    word.Computed.store(true, std::memory_order_release);
    return value;
}

CachedWord g_cpuFeatureFlags;
CachedWord g_cpuExtendedFeatureFlags;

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

uint32_t ReadCpuExtendedFeatureFlags() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, leaf1Ecx = 0, edx = 0;
    if (__get_cpuid_count(1, 0, &eax, &ebx, &leaf1Ecx, &edx) == 0) {
        return 0;
    }
    unsigned leaf7Ebx = 0, leaf7Ecx = 0;
    if (__get_cpuid_count(7, 0, &eax, &leaf7Ebx, &leaf7Ecx, &edx) == 0) {
        return 0;
    }
    uint64_t xcr0 = 0;
    if (leaf1Ecx & kLeaf1EcxOsxsave) {
        uint32_t low = 0, high = 0;
        // XGETBV by its encoding, so this file needs no XSAVE target of its own.
        __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(low), "=d"(high) : "c"(0));
        xcr0 = (uint64_t{high} << 32) | low;
    }
    return CpuExtendedFeatureFlagsFromCpuid(leaf1Ecx, leaf7Ebx, leaf7Ecx, xcr0);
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
    return ReadOnce(g_cpuFeatureFlags, &ReadCpuFeatureFlags);
}

uint32_t CpuExtendedFeatureFlagsFromCpuid(uint32_t leaf1Ecx, uint32_t leaf7Ebx, uint32_t leaf7Ecx,
                                          uint64_t xcr0) {
    const bool osSavesAvxState =
        AllBitsSet(leaf1Ecx, kLeaf1EcxOsxsave) && AllBitsSet(xcr0, kXcr0SseAndAvxState);
    if (!osSavesAvxState || !AllBitsSet(leaf7Ebx, kLeaf7EbxAvx2)) {
        return 0;
    }
    const bool avx512 = AllBitsSet(xcr0, kXcr0Avx512State) && AllBitsSet(leaf7Ebx, kLeaf7EbxAvx512) &&
                        AllBitsSet(leaf7Ecx, kLeaf7EcxAvx512Vbmi);
    return avx512 ? kCpuExtAvx2 | kCpuExtAvx512 : kCpuExtAvx2;
}

uint32_t CpuExtendedFeatureFlags() {
    return ReadOnce(g_cpuExtendedFeatureFlags, &ReadCpuExtendedFeatureFlags);
}

} // namespace zeldcam
