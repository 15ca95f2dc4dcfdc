// Filling the video data range of one output format.
#pragma once

#include "platform/streamclass/ks_video.h"

// A range of one size: sample size, the configuration capabilities (input, cropping and output all
// width x height, granularity 1), the interval limits with the bit rates they give, and the
// bitmap header. Bit rates beyond 32 bits saturate.
void FillVideoDataRange(KS_DATARANGE_VIDEO* range, const GUID& subtype, ULONG width, ULONG height, ULONG bitCount,
                        LONGLONG averageInterval, LONGLONG shortestInterval, LONGLONG longestInterval);

// A range of another subtype and bit count over the same sizes, granularity and intervals as
// `source` (an RGB output made from a camera format).
void DeriveDataRange(KS_DATARANGE_VIDEO* range, const KS_DATARANGE_VIDEO& source, const GUID& subtype,
                     ULONG bitCount);

// Whether a width x height image fits the range's output sizes and granularity (signed sizes: a
// negative width never fits).
bool RangeAcceptsSize(const KS_DATARANGE_VIDEO& range, LONGLONG width, LONGLONG height);
