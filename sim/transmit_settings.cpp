#include "sim/transmit_settings.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "sim/blocks/control_block.h"
#include "sim/blocks/format7_mode_block.h"
#include "sim/blocks/trigger_block.h"
#include "sim/feature_model.h"
#include "sim/iidc_registers.h"
#include "sim/video_modes.h"

namespace sim {
namespace {

constexpr LONGLONG kDefaultFramePeriod = 333333; // 1/30 s
constexpr uint32_t kBinnings[] = {4, 2, 1};

// What the programmed video mode sends: everything but the light and the channel.
struct ModeTransmission {
    uint32_t packetBytes = 0;
    uint64_t frameBytes = 0;
    LONGLONG frameInterval = 0;
    FrameSettings frame;
};

bool FixedRateOffered(const FixedModeProfile& rates, const FixedMode& mode, uint32_t rate, ULONG speedFlags) {
    if (rates.rateInqFails)
        return FixedModePacketBytes(mode, rate) <= MaxPayloadBytes(speedFlags);
    return (rates.rateInq & iidc::ListBit(rate)) != 0;
}

// A fixed mode sees the whole sensor, binned as far as it fits and centred.
std::optional<ModeTransmission> FixedModeTransmission(const CameraProfile& profile, const VideoCodes& video) {
    auto format = profile.fixedFormats.find(video.format);
    if (format == profile.fixedFormats.end())
        return std::nullopt;
    auto rates = format->second.modes.find(video.mode);
    const FixedMode* mode = FindFixedMode(video.format, video.mode);
    if (rates == format->second.modes.end() || !mode || video.rate >= kRateCodeCount ||
        !FixedRateOffered(rates->second, *mode, video.rate, profile.speedFlags))
        return std::nullopt;

    const SceneLayout& sensor = profile.scene;
    const uint32_t binning = *std::find_if(std::begin(kBinnings), std::end(kBinnings), [&](uint32_t b) {
        return b == 1 || (mode->width * b <= sensor.sensorWidth && mode->height * b <= sensor.sensorHeight);
    });
    ModeTransmission t;
    t.packetBytes = FixedModePacketBytes(*mode, video.rate);
    t.frameBytes = ImageBytes(mode->coding, mode->width, mode->height);
    t.frameInterval = RateFrameInterval(video.rate);
    t.frame.width = mode->width;
    t.frame.height = mode->height;
    t.frame.binning = binning;
    t.frame.left = (sensor.sensorWidth - mode->width * binning) / 2;
    t.frame.top = (sensor.sensorHeight - mode->height * binning) / 2;
    t.frame.coding = mode->coding;
    // Behind a colour filter a monochrome mode carries the sensor's raw samples, one colour a pixel.
    if (profile.sensorFilter && (mode->coding == ColorCoding::Mono8 || mode->coding == ColorCoding::Mono16)) {
        t.frame.coding = mode->coding == ColorCoding::Mono8 ? ColorCoding::Raw8 : ColorCoding::Raw16;
        t.frame.filter = *profile.sensorFilter;
    }
    return t;
}

std::optional<ModeTransmission> Format7Transmission(const CameraLayout& layout, const VideoCodes& video) {
    auto found = layout.format7.find(video.mode);
    if (found == layout.format7.end())
        return std::nullopt;
    const Format7ModeBlock& block = *found->second;
    const Format7State& state = block.State();
    const Format7ModeProfile& profile = block.Profile();
    ModeTransmission t;
    t.packetBytes = state.packetBytes;
    t.frameBytes = block.TotalBytes();
    t.frameInterval = block.FrameInterval();
    t.frame.width = state.width;
    t.frame.height = state.height;
    t.frame.left = state.left * profile.binning;
    t.frame.top = state.top * profile.binning;
    t.frame.binning = profile.binning;
    t.frame.coding = state.coding;
    t.frame.filter = profile.filter;
    return t;
}

std::optional<ModeTransmission> ModeOf(const CameraLayout& layout, const CameraProfile& profile) {
    const VideoCodes video = layout.control->Video();
    return video.format == kFormat7 ? Format7Transmission(layout, video)
                                    : FixedModeTransmission(profile, video);
}

// `now` relative to `base`; a base of 0 counts from one, so the ratio stays finite.
double Ratio(double now, double base) {
    return base > 0 ? now / base : (now + 1) / (base + 1);
}

// How much brighter a feature makes the image than at power-up; a feature switched off leaves
// the image as designed.
double LightFactor(const FeatureModel* feature) {
    if (!feature || !feature->On())
        return 1.0;
    const FeatureProfile& p = feature->Profile();
    if (!p.absolute)
        return Ratio(feature->Value(), p.value[0]);
    const double powerUp = feature->AbsoluteOf(p.value[0]);
    if (p.unit == "dB")
        return std::pow(10.0, (feature->Absolute() - powerUp) / 20.0);
    return Ratio(feature->Absolute(), powerUp);
}

// Red and blue gains from a white balance whose first component is U/B and last V/R.
void ApplyWhiteBalance(const FeatureModel* balance, FrameSettings& frame) {
    if (!balance || !balance->On())
        return;
    const FeatureProfile& p = balance->Profile();
    const size_t last = balance->Components() - 1;
    frame.blueBalance = Ratio(balance->Value(0), p.value[0]);
    frame.redBalance = Ratio(balance->Value(last), p.value[last]);
}

} // namespace

TransmitSettings BuildTransmitSettings(const CameraLayout& layout, const CameraProfile& profile) {
    TransmitSettings settings;
    const ControlBlock& control = *layout.control;
    const std::optional<ModeTransmission> mode = ModeOf(layout, profile);
    // A mode the camera does not offer sends nothing, as a camera refuses to stream it.
    settings.enabled = control.IsoEnabled() && control.PowerOn() && mode && mode->packetBytes > 0;
    settings.channel = control.IsoChannel();
    settings.speedFlags = std::min<ULONG>(control.IsoSpeedFlags(), profile.speedFlags);
    settings.waitForTrigger = layout.trigger && layout.trigger->On();
    if (!mode)
        return settings;
    settings.packetBytes = mode->packetBytes;
    settings.frameBytes = mode->frameBytes;
    settings.frameInterval = mode->frameInterval;
    settings.frame = mode->frame;
    settings.frame.exposure = LightFactor(layout.shutter);
    settings.frame.gain = LightFactor(layout.gain);
    ApplyWhiteBalance(layout.whiteBalance ? layout.whiteBalance : layout.makerWhiteBalance, settings.frame);
    return settings;
}

LONGLONG CurrentFramePeriod(const CameraLayout& layout, const CameraProfile& profile) {
    const std::optional<ModeTransmission> mode = ModeOf(layout, profile);
    return mode && mode->frameInterval > 0 ? mode->frameInterval : kDefaultFramePeriod;
}

} // namespace sim
