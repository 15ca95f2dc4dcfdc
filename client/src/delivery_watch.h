// What the reads a pin completes say about its stream. A read the driver completes without a frame
// (a short frame, a read flushed by a stop: STATUS_CANCELLED) is sent again; a run of them with no
// whole frame means the camera cannot deliver, and any other status means the stream itself failed
// (a recovery after a bus reset, say) and sending the read again would only bring it straight back.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/kernel/nt_types.h"

namespace zeldcam::stack {

class DeliveryWatch {
public:
    // Reads without a frame in a row, none whole so far, after which the stream is given up.
    static constexpr uint64_t kShortFramesInARow = 16;

    // One completed read: empty while the stream may go on, else why it cannot.
    std::string Completed(NTSTATUS status);
    // A new start (the pin was stopped and run again): nothing seen yet.
    void Reset() { *this = DeliveryWatch{}; }

private:
    uint64_t withoutFrame_ = 0;
    bool delivered_ = false;
};

// How long a reader waits for a delivered frame before it gives up on the camera: a few of the
// stream's frame intervals (100 ns; 0 when unknown), never less than kStallLimit. Reads completed
// without a frame do not count as frames.
inline constexpr auto kStallLimit = std::chrono::seconds(10);
inline constexpr int64_t kStallIntervals = 4;
std::chrono::milliseconds StallLimit(int64_t interval);

} // namespace zeldcam::stack
