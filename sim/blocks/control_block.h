// The camera's control registers: INITIALIZE (a reset that restores every block's power-up state
// and reads busy for a while), the current video format, mode and rate, the isochronous channel and
// speed, CAMERA_POWER and ISO_EN, and BASIC_FUNC_INQ.
#pragma once

#include <optional>

#include "sim/register_space.h"

namespace sim {

// Format, mode and rate codes as CUR_V_FORMAT, CUR_V_MODE and CUR_V_FRM_RATE hold them.
struct VideoCodes {
    uint32_t format = 0;
    uint32_t mode = 0;
    uint32_t rate = 0;
};

struct ControlSettings {
    uint32_t commandBase = 0;
    LONGLONG initializeDuration = 0; // 100 ns units INITIALIZE reads busy after a reset
    bool holdInitialize = false;     // INITIALIZE never clears (a camera that hangs in its reset)
    uint32_t basicFunctions = 0;     // BASIC_FUNC_INQ
    VideoCodes powerUpVideo;
};

class ControlBlock final : public RegisterBlock {
public:
    explicit ControlBlock(const ControlSettings& settings);

    // What the transmitter follows.
    VideoCodes Video() const;
    bool PowerOn() const { return powerOn_; }
    bool IsoEnabled() const { return isoEnabled_; }
    uint32_t IsoChannel() const;
    ULONG IsoSpeedFlags() const; // SPEED_FLAGS_* as programmed

    std::string Describe() const override { return "the control registers"; }
    std::vector<AddressRange> Ranges() const override;
    std::vector<NamedRegister> Registers() const override;
    NTSTATUS Read(uint32_t address, uint32_t& value, const AccessContext& access) override;
    NTSTATUS Write(uint32_t address, uint32_t value, const AccessContext& access) override;
    void PowerUp() override;

private:
    ControlSettings settings_;
    std::optional<LONGLONG> initializeEnd_; // set from a reset until INITIALIZE clears
    uint32_t curFormat_ = 0;                // CUR_V_* words, codes in bits 31..29
    uint32_t curMode_ = 0;
    uint32_t curRate_ = 0;
    uint32_t isoChannelSpeed_ = 0; // as written, in either layout
    bool powerOn_ = true;
    bool isoEnabled_ = false;
};

} // namespace sim
