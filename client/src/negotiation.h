// Asking the driver what it would do with a format, without streaming: the frame intervals a range
// offers at a size, and the whole negotiation a capture application goes through before it opens
// the pin (data intersection, open-format match, stream parameters).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/src/frame_size.h"
#include "client/src/simulated_system.h"

namespace zeldcam::stack {

// The frame intervals (100 ns) range `range` of camera `node` offers at `size`.
NTSTATUS FrameIntervalsOf(SimulatedSystem& system, size_t node, uint32_t range, FrameSize size,
                          std::vector<int64_t>& intervals);

struct NegotiationRequest {
    std::optional<FrameSize> size;   // default: the range's own size
    std::optional<int64_t> interval; // default: the range's own average interval
};

// What the open of the pin would set up.
struct StreamParametersView {
    uint32_t cameraWidth = 0, cameraHeight = 0, outputWidth = 0, outputHeight = 0;
    std::string outputFourcc, cameraFourcc;
    int32_t outputLineBytes = 0;
    uint32_t rangeIndex = 0, modeIndex = 0, rateCode = 0, packetBytes = 0;
    uint32_t iidcFormat = 0, iidcMode = 0; // of the mode list entry modeIndex
    uint32_t cameraLineBytes = 0, cameraFrameBytes = 0;
    bool needsConversion = false;
    uint32_t isochPacketBytes = 0, isochBufferBytes = 0, isochBufferCount = 0;
};

struct NegotiationReport {
    NTSTATUS status = 0;                  // the first failing step's status, or success
    std::string failedStep;               // "intersection", "match" or "parameters"; empty on success
    uint32_t formatBytes = 0;             // what the intersection wrote
    uint32_t sampleSize = 0;              // of the intersected format
    int64_t avgTimePerFrame = 0;          // of the intersected format
    std::optional<uint32_t> matchedRange; // the open-format match
    std::optional<StreamParametersView> parameters;
};

// The client's side of a data intersection: the published range with the size and interval asked
// for, and the format the driver makes of it (`format` holds the bytes it wrote).
NTSTATUS IntersectRange(SimulatedSystem& system, size_t node, const RangeView& range,
                        const NegotiationRequest& request, std::vector<uint8_t>& format);

NegotiationReport Negotiate(SimulatedSystem& system, size_t node, const RangeView& range,
                            const NegotiationRequest& request);

} // namespace zeldcam::stack
