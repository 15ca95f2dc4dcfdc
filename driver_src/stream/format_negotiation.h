// Format negotiation against the catalogue: the data intersection that turns a client's data range
// into a concrete format, and the match of the format a pin is opened with.
#pragma once

#include "driver_src/device/device_extension.h"

// Whether a catalogue range accepts a video info header: same compression and bit count, a size
// within its output sizes and granularity (either row order), and no cropping.
bool CheckVideoInfoHeader(const KS_VIDEOINFOHEADER& header, const KS_DATARANGE_VIDEO& range);

// SRB_GET_DATA_INTERSECTION: finds the first catalogue range the client's range belongs to and writes
// the 1188-byte format for it, its frame interval brought within what the camera does at that size.
// A zero-sized buffer asks for the size (STATUS_BUFFER_OVERFLOW and 1188).
void HandleDataIntersection(PHW_STREAM_REQUEST_BLOCK srb);

// The first catalogue range that accepts the open format (a KS_DATAFORMAT_VIDEOINFOHEADER of
// `format->FormatSize` bytes) with an image size large enough for its header.
bool MatchOpenFormat(const DeviceExtension* device, const KSDATAFORMAT* format, ULONG* rangeIndex);
