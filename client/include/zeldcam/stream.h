// Frames from a camera: a stream opened on one of its formats (negotiated by the driver's own data
// intersection, as any client does), run and paused, and the frames it delivers.
//
// Threads: one thread takes frames (Next) while others may Start, Pause, Stop and read Drops.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "zeldcam/formats.h"

namespace zeldcam {

namespace detail {
class StreamCore;
}

// One delivered frame: a view of the driver's buffer, with no copy of ours. It holds the buffer
// until it is released (Release, or its destruction); the driver cannot use the buffer for another
// frame meanwhile, so a client that keeps frames keeps the camera waiting. Move-only.
class Frame {
public:
    Frame(Frame&& other) noexcept;
    Frame& operator=(Frame&& other) noexcept;
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    ~Frame();

    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; } // bytes the driver wrote
    const StreamFormat& format() const { return *format_; }
    int64_t time() const { return time_; }         // presentation time, 100 ns on the stream's clock
    int64_t duration() const { return duration_; } // 100 ns
    int64_t number() const { return number_; }     // the driver's picture number
    int64_t drops() const { return drops_; }       // frames the driver dropped since the stream started
    // Gives the buffer back to the driver; the frame is empty afterwards.
    void Release();

private:
    friend class detail::StreamCore;
    Frame() = default;

    std::shared_ptr<detail::StreamCore> core_; // null once released
    size_t slot_ = 0;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    const StreamFormat* format_ = nullptr;
    int64_t time_ = 0, duration_ = 0, number_ = 0, drops_ = 0;
};

class Stream {
public:
    // Stops the stream and closes the pin; frames still held are given back first.
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    const StreamFormat& format() const;
    // Run (frames flow), Pause (the camera holds, the counters stay), Stop (everything back; Start
    // again resumes). Each throws Error when the driver refuses.
    void Start();
    void Pause();
    void Stop();
    bool Running() const;

    // The next whole frame, or nothing within `timeout`. Frames the driver completed short or
    // cancelled are not frames and are sent back. Throws Error when the stream cannot go on (the
    // camera stopped sending, a bus reset's recovery failed); the next Start tries again.
    std::optional<Frame> Next(std::chrono::milliseconds timeout);
    Drops drops() const;

private:
    friend class Camera;
    explicit Stream(std::shared_ptr<detail::StreamCore> core);
    std::shared_ptr<detail::StreamCore> core_;
};

} // namespace zeldcam
