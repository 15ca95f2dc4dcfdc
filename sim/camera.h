// A simulated IIDC camera node: its configuration ROM and its register space (IIDC command
// registers, Format_7 modes, the maker's register block, the camera memory), answering
// asynchronous transactions from the bus in bus byte order, and its isochronous transmitter.
//
// The camera has no thread of its own: it lives on the kernel's virtual clock and runs what
// happens on camera time (self-clearing bits, INITIALIZE's delay, automatic modes) whenever it is
// reached, so its answers do not depend on how often it is read.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/bus1394/bus_target.h"
#include "sim/blocks/camera_memory_block.h"
#include "sim/camera_layout.h"
#include "sim/camera_profile.h"
#include "sim/transmitter.h"

namespace sim {

class Camera final : public bus1394::BusTarget, private CameraActions {
public:
    explicit Camera(CameraProfile profile);

    const CameraProfile& Profile() const { return profile_; }

    // Bus side, called on the bus's threads (requests, the cycle clock, resets). Each takes the
    // camera's lock and tells the port of a changed schedule only after releasing it.
    NTSTATUS ReadAsync(uint32_t address, uint8_t* data, size_t length) override;
    NTSTATUS WriteAsync(uint32_t address, const uint8_t* data, size_t length) override;
    ULONG SpeedFlags() const override { return profile_.speedFlags; }
    // The bus connects and disconnects a node only while no request to it is in flight.
    void Connect(bus1394::BusPort* port) override;
    void Disconnect() override;
    uint32_t PullIsochPackets(uint64_t cycle, uint32_t maxCount, bus1394::IsochBurst& burst,
                              uint64_t& nextCycle) override;
    // A camera keeps its registers and ISO_EN across bus resets.
    void BusReset(ULONG generation) override { (void)generation; }

    // Every register the camera defines, by name in address order, read as the bus reads it.
    std::vector<RegisterReading> ReadRegisters();

    // Test side: inspection and fault injection, around the bus.
    uint32_t PeekRegister(uint32_t address); // a read's value without the injected faults; 0 where none
    void PokeRegister(uint32_t address, uint32_t value);
    std::vector<uint8_t> PeekMemory(uint32_t address, size_t length) const;
    void SetMemoryFault(MemoryFault fault);
    void ReplaceConfigRom(std::vector<uint32_t> quadlets);
    size_t MemoryWrites() const;
    // Reads or writes of the quadlet at `address` fail with `status` until cleared.
    void FailRegister(uint32_t address, RegisterAccess access, NTSTATUS status = STATUS_DEVICE_DATA_ERROR);
    // Clears what FailRegister injected; the profile's faults stay.
    void ClearRegisterFaults();
    void InjectTransmitFault(const TransmitFault& fault);
    // What the transmitter would take at the start of a frame now.
    TransmitSettings CurrentTransmitSettings();
    size_t TriggersTaken() const;
    bool Transmitting() const; // the transmitter runs (it may still wait for a frame's start)

private:
    // Actions of the blocks, under lock_.
    void Initialize() override;
    void Trigger() override;
    void TransmissionChanged() override;

    // Runs camera time up to now; the access context of a request. Caller holds lock_.
    AccessContext Settle();
    // Starts or stops the transmitter as ISO_EN, power and the bus connection say. Caller holds lock_.
    void UpdateTransmission();
    // Tells the port of a changed schedule, if one is due. Called without lock_.
    void NotifyPort(bool due);

    const CameraProfile profile_;

    mutable std::mutex lock_; // guards layout_ (every block's state), transmitter_, noticeDue_, triggers_
    CameraLayout layout_;
    Transmitter transmitter_;
    bool noticeDue_ = false; // the port must hear that the schedule changed, once lock_ is released
    size_t triggers_ = 0;

    // Set and cleared by Connect and Disconnect under lock_; read without it to notify the port.
    std::atomic<bus1394::BusPort*> port_{nullptr};
};

} // namespace sim
