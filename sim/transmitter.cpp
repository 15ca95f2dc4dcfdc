#include "sim/transmitter.h"

#include <algorithm>
#include <cstring>

#include "sim/scene_renderer.h"

namespace sim {
namespace {

constexpr uint64_t kUnitsPerCycle = 1250;    // 125 us in 100 ns units
constexpr uint32_t kMaxPacketBytes = 0xFFFF; // the header's data length field
constexpr uint32_t kIsochTag = 1;

uint64_t CeilDiv(unsigned __int128 numerator, uint64_t denominator) {
    return uint64_t((numerator + denominator - 1) / denominator);
}

bool Sendable(const TransmitSettings& settings) {
    const FrameSettings& frame = settings.frame;
    return LayoutOf(frame.coding) != nullptr && settings.packetBytes >= 1 &&
           settings.packetBytes <= kMaxPacketBytes && settings.frameBytes >= 1 &&
           settings.frameBytes <= kMaxFrameBytes &&
           ImageBytes(frame.coding, frame.width, frame.height) <= kMaxFrameBytes;
}

} // namespace

struct Transmitter::State {
    // The schedule: frame baseIndex was due at baseCycle, each later one `interval` units after the
    // one before. The interval is learnt from the first frame's settings and re-based when it changes.
    uint64_t baseCycle = 0;
    uint64_t baseIndex = 0;
    LONGLONG interval = 0;
    bool intervalKnown = false;
    uint64_t frameIndex = 0;  // the next frame; its number is the index cut to 32 bits
    uint64_t nextDue = 0;     // cycle the next frame is due (free-running)
    uint64_t quietUntil = 0;  // no frame starts before this cycle (a stall)
    bool triggerMode = false; // as the last settings read said
    uint64_t pendingTriggers = 0;

    // The frame in flight.
    bool sending = false;
    uint32_t packetIndex = 0;  // next packet, counting dropped ones
    uint32_t framePackets = 0; // packets of the frame that are sent (ShortFrame cuts them)
    uint32_t extraPackets = 0; // zero packets after them
    int64_t dropIndex = -1;    // packet that never reaches the bus
    uint32_t channel = 0;
    ULONG speedFlags = 0;

    // The content: `buffer` holds frame renderedNumber as rendered for the renderer's settings,
    // zero-padded to whole packets; `zeros` is one packet of zeros.
    SceneRenderer renderer;
    bool rendered = false;
    uint32_t renderedNumber = 0;
    uint64_t frameBytes = 0;
    uint32_t packetBytes = 0;
    uint32_t packetCount = 0;
    std::vector<uint8_t> buffer;
    std::vector<uint8_t> zeros;

    // The cycle frame k is due at.
    uint64_t Due(uint64_t k) const {
        return baseCycle + uint64_t((unsigned __int128)(k - baseIndex) * uint64_t(interval) / kUnitsPerCycle);
    }
    bool Scheduled() const { return intervalKnown && interval > 0 && !triggerMode; }
    void Rebase(uint64_t cycle) {
        baseCycle = cycle;
        baseIndex = frameIndex;
    }
};

Transmitter::Transmitter(SceneLayout layout)
    : layout_(std::move(layout)), state_(std::make_unique<State>()) {}
Transmitter::~Transmitter() = default;
Transmitter::Transmitter(Transmitter&&) noexcept = default;
Transmitter& Transmitter::operator=(Transmitter&&) noexcept = default;

void Transmitter::Start(uint64_t cycle) {
    State& s = *state_;
    running_ = true;
    nextFrame_ = 0;
    s.frameIndex = 0;
    s.baseCycle = cycle;
    s.baseIndex = 0;
    s.intervalKnown = false;
    s.nextDue = cycle;
    s.quietUntil = 0;
    s.triggerMode = false;
    s.pendingTriggers = 0;
    s.sending = false;
}

void Transmitter::Stop() {
    running_ = false;
    state_->sending = false;
}

void Transmitter::InjectFault(const TransmitFault& fault) {
    faults_.push_back(fault);
}

void Transmitter::Trigger() {
    if (running_)
        ++state_->pendingTriggers;
}

void Transmitter::SkipFrames(uint64_t count) {
    stats_.framesSkipped += count;
    state_->frameIndex += count;
    nextFrame_ = uint32_t(state_->frameIndex);
}

// Frames due at or before `cycle` but the latest were missed while nobody pulled: skipped.
void Transmitter::SkipOverdue(uint64_t cycle) {
    State& s = *state_;
    if (!s.Scheduled())
        return;
    const uint64_t latest =
        s.baseIndex +
        CeilDiv((unsigned __int128)(cycle - s.baseCycle + 1) * kUnitsPerCycle, uint64_t(s.interval)) - 1;
    if (latest > s.frameIndex)
        SkipFrames(latest - s.frameIndex);
}

// The next frame is the first one due at or after `freeCycle`; frames due before are skipped.
void Transmitter::ScheduleFrom(uint64_t freeCycle) {
    State& s = *state_;
    if (!s.Scheduled()) {
        s.nextDue = freeCycle;
        return;
    }
    const uint64_t elapsed = freeCycle > s.baseCycle ? freeCycle - s.baseCycle : 0;
    const uint64_t first =
        s.baseIndex + CeilDiv((unsigned __int128)elapsed * kUnitsPerCycle, uint64_t(s.interval));
    if (first > s.frameIndex)
        SkipFrames(first - s.frameIndex);
    s.nextDue = s.Due(s.frameIndex);
}

// A stall injected before this frame start: the frame is skipped and the bus stays quiet.
bool Transmitter::TakeStall(uint64_t cycle) {
    auto stall = std::find_if(faults_.begin(), faults_.end(),
                              [](const TransmitFault& fault) { return fault.kind == TransmitFault::Stall; });
    if (stall == faults_.end())
        return false;
    const LONGLONG duration = std::max<LONGLONG>(stall->duration, 0);
    faults_.erase(stall);
    State& s = *state_;
    s.quietUntil = cycle + CeilDiv(uint64_t(duration), kUnitsPerCycle);
    SkipFrames(1);
    ScheduleFrom(s.quietUntil);
    return true;
}

// Takes the faults meant for the frame that starts now.
void Transmitter::ApplyFaults() {
    State& s = *state_;
    s.framePackets = s.packetCount;
    s.extraPackets = 0;
    s.dropIndex = -1;
    for (auto fault = faults_.begin(); fault != faults_.end();) {
        switch (fault->kind) {
        case TransmitFault::Stall:
            ++fault;
            continue;
        case TransmitFault::DropPacket:
            s.dropIndex = fault->index;
            break;
        case TransmitFault::ShortFrame:
            if (fault->count < s.framePackets) {
                stats_.packetsDropped += s.framePackets - fault->count;
                s.framePackets = fault->count;
            }
            break;
        case TransmitFault::ExtraPackets:
            s.extraPackets += fault->count;
            break;
        }
        fault = faults_.erase(fault);
    }
}

// Fixes the frame's content: a full render when the settings or the geometry changed, else only
// what differs from the frame in the buffer.
void Transmitter::PrepareContent(const TransmitSettings& settings, uint32_t number) {
    State& s = *state_;
    const uint64_t packetCount = CeilDiv(settings.frameBytes, settings.packetBytes);
    const bool same = s.rendered && s.renderer.Settings() == settings.frame &&
                      s.frameBytes == settings.frameBytes && s.packetBytes == settings.packetBytes;
    if (!same) {
        s.renderer.Configure(layout_, settings.frame);
        s.frameBytes = settings.frameBytes;
        s.packetBytes = settings.packetBytes;
        s.packetCount = uint32_t(packetCount);
        s.buffer.assign(std::max<uint64_t>(s.renderer.ImageBytes(), packetCount * settings.packetBytes), 0);
        s.zeros.assign(settings.packetBytes, 0);
        s.renderer.Render(number, s.buffer.data());
    } else if (number != s.renderedNumber) {
        s.renderer.Advance(s.renderedNumber, number, s.buffer.data());
    }
    s.rendered = true;
    s.renderedNumber = number;
    // The last packet's padding; the renderer may have drawn image bytes there.
    const uint64_t sentBytes = packetCount * settings.packetBytes;
    std::memset(s.buffer.data() + s.frameBytes, 0, size_t(sentBytes - s.frameBytes));
}

void Transmitter::StartFrame(const TransmitSettings& settings) {
    State& s = *state_;
    PrepareContent(settings, uint32_t(s.frameIndex));
    ApplyFaults();
    s.channel = settings.channel;
    s.speedFlags = settings.speedFlags;
    s.packetIndex = 0;
    s.sending = true;
    ++stats_.framesSent;
    ++s.frameIndex;
    nextFrame_ = uint32_t(s.frameIndex);
}

// At a cycle where no frame is in flight: starts the next frame if it is due (or triggered).
void Transmitter::TryStartFrame(uint64_t cycle, const std::function<TransmitSettings()>& settingsOf) {
    State& s = *state_;
    if (cycle < s.quietUntil || (!s.triggerMode && cycle < s.nextDue))
        return;
    SkipOverdue(cycle);
    const TransmitSettings settings = settingsOf();
    if (!settings.enabled) {
        Stop();
        return;
    }
    if (settings.waitForTrigger) {
        s.triggerMode = true;
        if (s.pendingTriggers == 0)
            return;
        --s.pendingTriggers;
    } else {
        s.pendingTriggers = 0;
        if (s.triggerMode) {
            s.triggerMode = false;
            s.Rebase(cycle);
        }
    }
    if (s.intervalKnown && settings.frameInterval != s.interval)
        s.Rebase(cycle);
    s.interval = settings.frameInterval;
    s.intervalKnown = true;
    if (TakeStall(cycle))
        return;
    if (!Sendable(settings)) {
        SkipFrames(1);
        ScheduleFrom(cycle + 1);
        return;
    }
    StartFrame(settings);
}

// Sends (or drops) the next packets of the frame in flight from `cycle` on: as many as follow one
// another in the frame's buffer, up to `maxCount`, stopping before a dropped packet.
uint32_t Transmitter::EmitBurst(uint64_t cycle, uint32_t maxCount, bus1394::IsochBurst& burst) {
    State& s = *state_;
    const uint32_t index = s.packetIndex;
    uint32_t count = 0;
    if (index < s.framePackets) {
        if (int64_t(index) == s.dropIndex) {
            ++stats_.packetsDropped;
            s.packetIndex = index + 1; // its cycle passes empty
        } else {
            uint32_t end = s.framePackets;
            if (s.dropIndex > int64_t(index))
                end = std::min<uint32_t>(end, uint32_t(s.dropIndex));
            count = std::min(end - index, maxCount);
            burst.header =
                bus1394::isoch_header::Make(s.packetBytes, kIsochTag, s.channel, index == 0 ? 1 : 0);
            burst.payload = s.buffer.data() + uint64_t(index) * s.packetBytes;
        }
    } else if (index < s.framePackets + s.extraPackets) {
        count = 1; // the zero packets come one by one from a single packet of zeros
        burst.header = bus1394::isoch_header::Make(s.packetBytes, kIsochTag, s.channel, 0);
        burst.payload = s.zeros.data();
    }
    if (count > 0) {
        burst.count = count;
        burst.speedFlags = s.speedFlags;
        stats_.packetsSent += count;
        s.packetIndex = index + count;
    }
    if (s.packetIndex >= s.framePackets + s.extraPackets) {
        s.sending = false;
        ScheduleFrom(cycle + std::max<uint32_t>(count, 1));
    }
    return count;
}

// The cycle an idle transmitter may next send in, from `from` on.
uint64_t Transmitter::IdleWakeCycle(uint64_t from) const {
    const State& s = *state_;
    if (s.triggerMode)
        return s.pendingTriggers > 0 ? std::max(from, s.quietUntil) : bus1394::kNoCycle;
    return std::max({from, s.nextDue, s.quietUntil});
}

uint32_t Transmitter::Pull(uint64_t cycle, uint32_t maxCount,
                           const std::function<TransmitSettings()>& settings, bus1394::IsochBurst& burst,
                           uint64_t& nextCycle) {
    burst.count = 0;
    if (running_ && !state_->sending)
        TryStartFrame(cycle, settings);
    if (!running_) {
        nextCycle = bus1394::kNoCycle;
        return 0;
    }
    if (!state_->sending || maxCount == 0) {
        nextCycle = state_->sending ? cycle : IdleWakeCycle(cycle + 1);
        return 0;
    }
    const uint32_t count = EmitBurst(cycle, maxCount, burst);
    const uint64_t after = cycle + std::max<uint32_t>(count, 1);
    nextCycle = state_->sending ? after : IdleWakeCycle(after);
    return count;
}

} // namespace sim
