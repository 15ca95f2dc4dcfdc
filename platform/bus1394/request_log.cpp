/*
 * Keeps the last capacity_ requests in a vector used as a ring, plus a running total and
 * per-function counts that only Clear resets.
 */
#include "platform/bus1394/request_log.h"

namespace bus1394 {

RequestLog::RequestLog(size_t capacity) : capacity_(capacity ? capacity : 1) {
    ring_.reserve(capacity_);
}

void RequestLog::Add(const RequestRecord& record) {
    ++total_;
    ++counts_[record.function];
    if (ring_.size() < capacity_) {
        ring_.push_back(record);
        return;
    }
    ring_[next_] = record;
    next_ = (next_ + 1) % capacity_;
}

std::vector<RequestRecord> RequestLog::Records() const {
    // Until the ring fills, next_ stays 0; after that it marks the oldest record. With capacity 3
    // after five adds, the ring holds [r4, r5, r3] with next_ at 2, and reads back as r3, r4, r5.
    std::vector<RequestRecord> records(ring_.begin() + std::ptrdiff_t(next_), ring_.end());
    records.insert(records.end(), ring_.begin(), ring_.begin() + std::ptrdiff_t(next_));
    return records;
}

uint64_t RequestLog::Count(ULONG function) const {
    auto found = counts_.find(function);
    return found == counts_.end() ? 0 : found->second;
}

void RequestLog::Clear() {
    ring_.clear();
    next_ = 0;
    total_ = 0;
    counts_.clear();
}

} // namespace bus1394
