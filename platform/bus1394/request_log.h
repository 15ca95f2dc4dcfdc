// The requests the bus saw, for tests: the most recent ones in a ring of fixed size, and counts of
// all of them, so that a long stream does not grow it.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/kernel/nt_types.h"

namespace bus1394 {

// One request as the bus saw it.
struct RequestRecord {
    size_t node;
    ULONG function;
    USHORT offsetHigh; // asynchronous read and write only
    ULONG offsetLow;
    ULONG bytes;
    ULONG generation;
    // A write's first quadlets as sent, in host order (at most kRecordedQuadlets), so a tool can show
    // what a request did to a camera.
    std::vector<uint32_t> written;
};
inline constexpr size_t kRecordedQuadlets = 64;

class RequestLog {
public:
    explicit RequestLog(size_t capacity = 4096);

    void Add(const RequestRecord& record);
    // The retained records, oldest first.
    std::vector<RequestRecord> Records() const;
    // Requests of `function` seen since the last Clear, retained or not.
    uint64_t Count(ULONG function) const;
    uint64_t Total() const { return total_; }
    void Clear();

private:
    std::vector<RequestRecord> ring_;
    size_t capacity_;
    size_t next_ = 0; // where the next record goes once the ring is full
    uint64_t total_ = 0;
    std::map<ULONG, uint64_t> counts_;
};

} // namespace bus1394
