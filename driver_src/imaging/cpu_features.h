// The processor feature words that pick the implementation tier of every image routine.
#pragma once

#include <cstdint>

namespace zeldcam {

// Bits of the feature word. Only SSE2, SSSE3 and SSE4.1 influence a choice; the others are
// recorded because the word mirrors the processor, not the routines.
inline constexpr uint32_t kCpuMmx = 0x01;
inline constexpr uint32_t kCpuSse = 0x02;
inline constexpr uint32_t kCpuSse2 = 0x04;
inline constexpr uint32_t kCpuSse3 = 0x08;
inline constexpr uint32_t kCpuSsse3 = 0x10;
inline constexpr uint32_t kCpuSse41 = 0x20;
inline constexpr uint32_t kCpuSse42 = 0x40;

// Builds the word from the ECX and EDX registers of CPUID leaf 1.
uint32_t CpuFeatureFlagsFromCpuid(uint32_t ecx, uint32_t edx);

// The driver-wide word: 0 until first asked for, then read from the processor once and kept.
// Safe to call from any number of threads at once: the value is stored before it is marked as
// computed, so a caller sees either "not yet" (and computes the same value itself) or the word.
// A processor without CPUID leaf 1 yields 0, which selects the plain routines everywhere.
uint32_t CpuFeatureFlags();

// ---------------------------------------------------------------------------------------------
// Extended feature word
// ---------------------------------------------------------------------------------------------

// Features that need more than CPUID leaf 1 to be usable live in a word of their own, so the
// feature word above keeps its layout. A routine consults this word only where the feature word
// alone would pick its SSE4.1 tier: a processor with AVX2 but no SSE4.1 bit keeps its old tier.

// AVX2 usable: the processor has it (CPUID leaf 7 EBX bit 5) and the operating system saves the
// 256-bit registers on a context switch (leaf 1 ECX bit 27, OSXSAVE, and XCR0 bits 1 and 2, the
// SSE and AVX state). Without the operating system's part the instructions would fault or lose
// the upper halves of the registers on a thread switch.
inline constexpr uint32_t kCpuExtAvx2 = 0x01;

// AVX-512 with byte and word lanes and byte permutes usable: AVX2 as above, the processor has
// AVX512F, AVX512BW (leaf 7 EBX bits 16 and 30) and AVX512_VBMI (leaf 7 ECX bit 1), and the
// operating system also saves the mask registers and all 32 registers' 512 bits (XCR0 bits 5, 6
// and 7). Only ever set together with kCpuExtAvx2.
inline constexpr uint32_t kCpuExtAvx512 = 0x02;

// Builds the word from ECX of CPUID leaf 1, EBX and ECX of leaf 7 and XCR0. xcr0 is only looked
// at when OSXSAVE is set (reading it otherwise faults, so callers pass 0).
uint32_t CpuExtendedFeatureFlagsFromCpuid(uint32_t leaf1Ecx, uint32_t leaf7Ebx, uint32_t leaf7Ecx,
                                          uint64_t xcr0);

// The driver-wide extended word, computed once the same way as CpuFeatureFlags() and as safe to
// call from any number of threads. 0 on a processor without CPUID leaf 7.
uint32_t CpuExtendedFeatureFlags();

} // namespace zeldcam
