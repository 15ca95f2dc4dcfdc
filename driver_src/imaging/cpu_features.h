// The processor feature word that picks the implementation tier of every image routine.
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

} // namespace zeldcam
