// The ranges one Format_7 mode contributes to the catalogue: one scalable range over every size
// the mode can deliver, then a few common fixed sizes.
#pragma once

#include "driver_src/device/device_extension.h"

inline constexpr ULONG kFormat7SizeCandidateCount = 8;
struct SizeCandidate {
    ULONG Width;
    ULONG Height;
};

// Full size, 2048x1536, 1920x1080, 1600x1200, half size, 1280x960, quarter size, 640x480 (halves
// and quarters rounded down to the unit size).
void Format7SizeCandidates(const ModeEntry& mode, SizeCandidate candidates[kFormat7SizeCandidateCount]);

// Appends the ranges of ModeList[modeIndex] to `ranges`. Measures the mode's frame intervals at
// every size offered (which reprograms the camera). A failure at full size is returned; a candidate
// size that cannot be measured, or at which no packet size works, is left out, and so is a mode
// that has no usable packet size at full size.
NTSTATUS AppendFormat7Ranges(DeviceExtension* device, ULONG modeIndex, GrowableList<CatalogueEntry>* ranges);
