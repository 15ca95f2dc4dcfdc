/*
 * Implements the simulated camera node. Every bus request and test hook takes lock_, runs camera
 * time up to the kernel clock through Settle, and then works on the register space built from the
 * profile. Block actions (Initialize, Trigger, TransmissionChanged) run under that lock and only
 * set noticeDue_. The entry points that take the flag clear it with std::exchange and call the
 * port after releasing the lock. UpdateTransmission keeps the transmitter running just while a
 * port is connected and the control block reports ISO enabled and power on.
 */
#include "sim/camera.h"

#include <utility>

#include "platform/common/bus_order.h"
#include "platform/kernel/clock.h"
#include "sim/blocks/config_rom_block.h"
#include "sim/blocks/control_block.h"
#include "sim/transmit_settings.h"

namespace sim {

Camera::Camera(CameraProfile profile)
    : profile_(std::move(profile)), layout_(BuildCameraLayout(profile_)), transmitter_(profile_.scene) {}

AccessContext Camera::Settle() {
    const LONGLONG now = kclock::Now();
    // Camera time is run to now under the current frame period. The returned context carries the
    // same now, with this camera as the target of the blocks' actions.
    layout_.space.Settle(now, CurrentFramePeriod(layout_, profile_));
    return {now, *this};
}

void Camera::NotifyPort(bool due) {
    if (!due)
        return;
    // port_ is atomic so it can be read here without lock_. If the port has disconnected in
    // between, no one is told.
    if (bus1394::BusPort* port = port_.load())
        port->TransmissionChanged();
}

NTSTATUS Camera::ReadAsync(uint32_t address, uint8_t* data, size_t length) {
    std::unique_lock guard(lock_);
    const NTSTATUS status = layout_.space.Read(address, data, length, Settle());
    // The flag is taken and cleared under the lock, and the port is called only after unlocking,
    // so the port's callback never runs while lock_ is held.
    const bool notice = std::exchange(noticeDue_, false);
    guard.unlock();
    NotifyPort(notice);
    return status;
}

NTSTATUS Camera::WriteAsync(uint32_t address, const uint8_t* data, size_t length) {
    std::unique_lock guard(lock_);
    const NTSTATUS status = layout_.space.Write(address, data, length, Settle());
    const bool notice = std::exchange(noticeDue_, false);
    guard.unlock();
    NotifyPort(notice);
    return status;
}

// The bus asks for packets once it has connected a node, so no notice is needed here.
void Camera::Connect(bus1394::BusPort* port) {
    std::lock_guard guard(lock_);
    port_ = port;
    UpdateTransmission();
}

void Camera::Disconnect() {
    std::lock_guard guard(lock_);
    port_ = nullptr;
    UpdateTransmission();
}

uint32_t Camera::PullIsochPackets(uint64_t cycle, uint32_t maxCount, bus1394::IsochBurst& burst,
                                  uint64_t& nextCycle) {
    std::lock_guard guard(lock_);
    // With no port there are no packets, and kNoCycle tells the bus nothing is scheduled.
    if (!port_.load()) {
        nextCycle = bus1394::kNoCycle;
        return 0;
    }
    // Camera time runs when a frame starts, where the settings it moves (automatic modes) are taken;
    // the packets of a frame in flight need none of it.
    return transmitter_.Pull(
        cycle, maxCount,
        [this] {
            Settle();
            return BuildTransmitSettings(layout_, profile_);
        },
        burst, nextCycle);
}

void Camera::Initialize() {
    InertActions inert;
    // Actions the blocks raise while powering up go to an inert sink instead of back into this
    // camera.
    layout_.space.PowerUp({kclock::Now(), inert});
    UpdateTransmission();
    // Initialize runs from within a register write under lock_, so the port hears of the change
    // only when that write's caller collects noticeDue_.
    noticeDue_ = true;
}

void Camera::Trigger() {
    // Every software trigger is counted, whether or not the transmitter is running.
    ++triggers_;
    transmitter_.Trigger();
    noticeDue_ = true;
}

void Camera::TransmissionChanged() {
    UpdateTransmission();
    noticeDue_ = true;
}

void Camera::UpdateTransmission() {
    bus1394::BusPort* port = port_.load();
    const bool wanted = port && layout_.control->IsoEnabled() && layout_.control->PowerOn();
    // The transmitter starts or stops only on a change of the wanted state; starting takes the
    // port's current cycle.
    if (wanted && !transmitter_.Running())
        transmitter_.Start(port->CurrentCycle()); // lock-free, so allowed under lock_
    else if (!wanted && transmitter_.Running())
        transmitter_.Stop();
}

std::vector<RegisterReading> Camera::ReadRegisters() {
    std::lock_guard guard(lock_);
    const AccessContext access = Settle();
    std::vector<RegisterReading> readings;
    for (const NamedRegister& named : layout_.space.Registers()) {
        uint8_t bytes[4] = {};
        RegisterReading reading{named.name, named.address,
                                layout_.space.Read(named.address, bytes, 4, access), 0};
        // A failed read still yields an entry, carrying its status and a value of 0.
        reading.value = NT_SUCCESS(reading.status) ? LoadBusQuadlet(bytes) : 0;
        readings.push_back(reading);
    }
    return readings;
}

uint32_t Camera::PeekRegister(uint32_t address) {
    std::lock_guard guard(lock_);
    uint32_t value = 0;
    // A failed peek also reports 0, so a zero value cannot be told apart from a failure.
    if (!NT_SUCCESS(layout_.space.Peek(address, value, Settle())))
        value = 0;
    return value;
}

void Camera::PokeRegister(uint32_t address, uint32_t value) {
    std::unique_lock guard(lock_);
    layout_.space.Poke(address, value, Settle());
    const bool notice = std::exchange(noticeDue_, false);
    guard.unlock();
    NotifyPort(notice);
}

std::vector<uint8_t> Camera::PeekMemory(uint32_t address, size_t length) const {
    std::lock_guard guard(lock_);
    return layout_.memory ? layout_.memory->Peek(address, length) : std::vector<uint8_t>{};
}

void Camera::SetMemoryFault(MemoryFault fault) {
    std::lock_guard guard(lock_);
    if (layout_.memory)
        layout_.memory->SetFault(fault);
}

size_t Camera::MemoryWrites() const {
    std::lock_guard guard(lock_);
    return layout_.memory ? layout_.memory->Writes() : 0;
}

void Camera::ReplaceConfigRom(std::vector<uint32_t> quadlets) {
    std::lock_guard guard(lock_);
    layout_.rom->Replace(std::move(quadlets));
}

void Camera::FailRegister(uint32_t address, RegisterAccess access, NTSTATUS status) {
    std::lock_guard guard(lock_);
    // The false flag sets this fault apart from the profile's faults, which the layout builder
    // adds with true.
    layout_.space.AddFault({address, access, status}, false);
}

void Camera::ClearRegisterFaults() {
    std::lock_guard guard(lock_);
    layout_.space.ClearInjectedFaults();
}

void Camera::InjectTransmitFault(const TransmitFault& fault) {
    {
        std::lock_guard guard(lock_);
        transmitter_.InjectFault(fault);
    }
    // The port is always told of an injected transmit fault, outside the lock.
    NotifyPort(true);
}

TransmitSettings Camera::CurrentTransmitSettings() {
    std::lock_guard guard(lock_);
    // Settling first brings the automatic modes up to now before the settings are read.
    Settle();
    return BuildTransmitSettings(layout_, profile_);
}

bool Camera::Transmitting() const {
    std::lock_guard guard(lock_);
    return transmitter_.Running();
}

size_t Camera::TriggersTaken() const {
    std::lock_guard guard(lock_);
    return triggers_;
}

} // namespace sim
