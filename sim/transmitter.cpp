// Placeholder so that the camera links while the transmitter is being written; it sends nothing.
#include "sim/transmitter.h"

namespace sim {

struct Transmitter::State {};

Transmitter::Transmitter(SceneLayout layout)
    : layout_(std::move(layout)), state_(std::make_unique<State>()) {}
Transmitter::~Transmitter() = default;
Transmitter::Transmitter(Transmitter&&) noexcept = default;
Transmitter& Transmitter::operator=(Transmitter&&) noexcept = default;

void Transmitter::Start(uint64_t) {
    running_ = true;
    nextFrame_ = 0;
}
void Transmitter::Stop() {
    running_ = false;
}
void Transmitter::InjectFault(const TransmitFault& fault) {
    faults_.push_back(fault);
}
void Transmitter::Trigger() {}
bool Transmitter::Pull(uint64_t, const std::function<TransmitSettings()>&, bus1394::IsochPacket&,
                       uint64_t& nextCycle) {
    nextCycle = bus1394::kNoCycle;
    return false;
}

} // namespace sim
