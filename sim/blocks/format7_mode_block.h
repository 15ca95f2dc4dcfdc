// One Format_7 mode: its pointer quadlet V_CSR_INQ_7_m and its register block. The block answers
// from its programmed state (the last accepted image size, position, colour coding and packet
// size) and from the profile's model of the mode, so TOTAL_BYTES, FRAME_INTERVAL_INQ and the error
// flags follow what was programmed, and the transmitter sends by the same numbers.
#pragma once

#include "sim/register_space.h"

namespace sim {

// What a Format_7 mode is programmed to.
struct Format7State {
    uint32_t left = 0; // image pixels of the mode
    uint32_t top = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    ColorCoding coding = ColorCoding::Mono8;
    uint32_t packetBytes = 0;
};

class Format7ModeBlock final : public RegisterBlock {
public:
    Format7ModeBlock(uint32_t commandBase, uint32_t mode, uint32_t csrAddress, Format7ModeProfile profile);

    uint32_t Mode() const { return mode_; }
    const Format7ModeProfile& Profile() const { return profile_; }
    const Format7State& State() const { return state_; }

    // The mode's dynamics with every override that matches the programmed state applied in order.
    Format7Dynamics Dynamics() const;
    uint64_t TotalBytes() const;
    // Packets a frame takes: ceil(total bytes / packet bytes).
    uint64_t PacketsPerFrame() const;
    // 100 ns units between frame starts, as the transmitter runs them.
    LONGLONG FrameInterval() const;

    std::string Describe() const override;
    std::vector<AddressRange> Ranges() const override;
    std::vector<NamedRegister> Registers() const override;
    NTSTATUS Read(uint32_t address, uint32_t& value, const AccessContext& access) override;
    NTSTATUS Write(uint32_t address, uint32_t value, const AccessContext& access) override;
    void PowerUp() override;

private:
    uint32_t FrameIntervalInquiry() const; // IEEE single
    uint32_t RecommendedPacketBytes() const;
    bool PacketAcceptable(uint32_t bytes, const Format7Dynamics& dynamics) const;
    uint32_t ValueSettingWord() const;
    void WritePosition(uint32_t word);
    void WriteSize(uint32_t word);
    void WriteCoding(uint32_t word);
    void WritePacket(uint32_t word);

    uint32_t commandBase_;
    uint32_t mode_;
    uint32_t csr_; // address of the register block
    Format7ModeProfile profile_;

    Format7State state_;
    // ErrorFlag_1: a refused IMAGE_SIZE or COLOR_CODING_ID write (until that register is written
    // acceptably), or the profile's flag at the last Setting_1 latch. ErrorFlag_2: a refused
    // BYTE_PER_PACKET write.
    bool sizeRefused_ = false;
    bool codingRefused_ = false;
    bool latchedError1_ = false;
    bool settingPending_ = false; // Setting_1 reads set (a stuck camera only)
    bool packetRefused_ = false;
};

} // namespace sim
