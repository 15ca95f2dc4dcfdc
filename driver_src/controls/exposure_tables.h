// Exposure in whole powers of two of a second ("exposure keys"): the SHUTTER register values the
// maker's cameras without absolute shutter control need for each key, and the conversions between
// seconds and keys.
#pragma once

#include <iterator>

#include "platform/kernel/nt_types.h"

struct ExposureTableEntry {
    LONG Key;      // log2 of the exposure in seconds
    ULONG Shutter; // SHUTTER register value giving that exposure
};

// ModelFlags bit 0 (kFamily1) cameras, keys ascending.
inline constexpr ExposureTableEntry kExposureTableFamily1[] = {
    {-14, 0},  {-13, 1},  {-12, 2},   {-11, 4},   {-10, 8},   {-9, 16},  {-8, 31},  {-7, 63},  {-6, 125},
    {-5, 250}, {-4, 500}, {-3, 1000}, {-2, 1069}, {-1, 1071}, {0, 1074}, {1, 1087}, {2, 1097},
};
// ModelFlags bit 1 (kFamily2) cameras, keys ascending.
inline constexpr ExposureTableEntry kExposureTableFamily2[] = {
    {-14, 0},  {-13, 1},  {-12, 3},  {-11, 6},  {-10, 12}, {-9, 23},  {-8, 46}, {-7, 92},
    {-6, 184}, {-5, 368}, {-4, 736}, {-3, 792}, {-2, 793}, {-1, 798}, {0, 806}, {1, 823},
};
static_assert(std::size(kExposureTableFamily1) == 17 && std::size(kExposureTableFamily2) == 16);

// Keys outside the tables that the conversions use.
inline constexpr LONG kExposureKeyShortest = -30; // 2^-30 s and anything shorter
inline constexpr LONG kExposureKeyFirstStep = -18;
inline constexpr LONG kExposureKeyLastStep = 6;
inline constexpr LONG kExposureKeyLongest = 7; // anything above 64 s; reads back as 10 s
inline constexpr float kExposureLongestSeconds = 10.0f;

// The smallest key whose exposure is not shorter than `seconds`: -30 up to 2^-30 s, then -18 to 6,
// and 7 above 64 s. A NaN gives key 0 (one second): like every float the driver turns into an
// integer, a NaN counts as 0.
LONG SecondsToExposureKey(float seconds);

// 2^key seconds for -18..6 and -30, 10 s for 7 and above, 0 for every other negative key.
float ExposureKeyToSeconds(LONG key);
