/*
 * Reads the fixed_formats and format7 sections. Fixed formats and their modes are keyed by single
 * digits. Each mode must exist in FindFixedMode's table, and its rates come as a code list, a raw
 * word or "fail". Every offered rate's packet size is then checked against what the speed carries.
 * A Format_7 mode gives image and unit sizes, optional position units and binning, distinct colour
 * codings, a colour filter, and a packet unit and max bounded by the speed. It also gives dynamic
 * settings, plus overrides that pair a when condition on width, height or coding with those same
 * settings.
 */
#include <algorithm>

#include "sim/iidc_registers.h"
#include "sim/profile/profile_sections.h"
#include "sim/video_modes.h"

namespace sim::profile {
namespace {

constexpr uint32_t kMaxImageSide = 0xFFFF;
// total_bytes may be at most 48 bits.
constexpr uint64_t kMaxTotalBytes = 0xFFFFFFFFFFFFULL;

// "0".."max" as an object key.
uint32_t ReadKeyNumber(const std::string& key, const Node& node, uint32_t max, const char* what) {
    // Only one-character keys pass, so "10" is refused whatever max is. With max 7, "8" is
    // refused, and letters fail too since they lie above '9'.
    if (key.empty() || key.size() > 1 || key[0] < '0' || uint32_t(key[0] - '0') > max)
        node.Fail(std::string("expected ") + what + " 0 to " + std::to_string(max) + " as the key");
    return uint32_t(key[0] - '0');
}

// A fixed mode's rates: a list of rate codes, a raw V_RATE_INQ word, or "fail".
FixedModeProfile ReadRates(const Node& rates) {
    FixedModeProfile mode;
    if (rates.IsText("fail")) {
        // A mode whose rate inquiry fails keeps an empty rate word.
        mode.rateInqFails = true;
    } else if (rates.Json().is_array()) {
        for (const Node& code : rates.Elements()) {
            const uint32_t rate = code.U32(kRateCodeCount - 1);
            // A duplicate shows as a bit already set: [2, 2] is refused at the second 2.
            if (mode.rateInq & iidc::ListBit(rate))
                code.Fail("rate code listed twice");
            mode.rateInq |= iidc::ListBit(rate);
        }
    } else {
        // A raw word is taken as is, with no duplicate or range check.
        mode.rateInq = rates.U32();
    }
    return mode;
}

// Every rate the mode offers must fit the camera's speed.
void CheckPayload(const Node& node, const FixedMode& mode, const FixedModeProfile& rates, ULONG speedFlags) {
    // Only rates whose bit is set are checked, and only codes below kRateCodeCount.
    for (uint32_t rate = 0; rate < kRateCodeCount; ++rate) {
        const uint32_t bytes = FixedModePacketBytes(mode, rate);
        if ((rates.rateInq & iidc::ListBit(rate)) && bytes > MaxPayloadBytes(speedFlags))
            node.Fail("at " + RateName(rate) + " its packets of " + std::to_string(bytes) +
                      " bytes exceed what " + SpeedName(speedFlags) + " carries (" +
                      std::to_string(MaxPayloadBytes(speedFlags)) + " bytes)");
    }
}

std::pair<uint32_t, uint32_t> ReadPair(const Node& node, uint32_t min, uint32_t max) {
    std::vector<Node> pair = node.Elements(2);
    // Both are bounded by max before the lower bound is checked.
    const uint32_t first = pair[0].U32(max), second = pair[1].U32(max);
    if (first < min)
        pair[0].Fail("must be at least " + std::to_string(min));
    if (second < min)
        pair[1].Fail("must be at least " + std::to_string(min));
    return {first, second};
}

ColorCoding ReadCoding(const Node& node) {
    if (auto coding = ColorCodingFromName(node.String()))
        return *coding;
    node.Fail(
        "unknown colour coding (Mono8, YUV411, YUV422, YUV444, RGB8, Mono16, RGB16, SMono16, SRGB16, Raw8, "
        "Raw16)");
}

FrameIntervalModel ReadFrameInterval(const Node& node) {
    node.Known({"kind", "factor", "value", "unit"});
    FrameIntervalModel model;
    const Node kind = node.At("kind");
    const std::string name = kind.String();
    // Kept apart because only "constant" takes value and unit.
    const bool constant = name == "constant";
    if (name == "zero")
        model.kind = FrameIntervalModel::Zero;
    else if (name == "seconds")
        model.kind = FrameIntervalModel::Seconds;
    else if (name == "fps")
        model.kind = FrameIntervalModel::Fps;
    else if (constant)
        model.kind = FrameIntervalModel::Constant;
    else
        kind.Fail("expected \"zero\", \"seconds\", \"fps\" or \"constant\"");

    // Only these two kinds take a factor.
    const bool factored = model.kind == FrameIntervalModel::Seconds || model.kind == FrameIntervalModel::Fps;
    if (node.Has("factor") && !factored)
        node.At("factor").Fail("only \"seconds\" and \"fps\" take a factor");
    for (const char* key : {"value", "unit"})
        if (node.Has(key) && !constant)
            node.At(key).Fail("only \"constant\" takes a value and its unit");
    // The factor is optional; without it, the model's default stays.
    if (factored && node.Has("factor")) {
        model.factor = node.At("factor").Real();
        if (model.factor <= 0)
            node.At("factor").Fail("must be above 0");
    }
    if (constant) {
        // At makes value required for "constant".
        model.value = node.At("value").Real();
        if (model.value <= 0)
            node.At("value").Fail("must be above 0");
        if (node.Has("unit")) {
            const Node unit = node.At("unit");
            // An absent unit leaves the model's default.
            model.valueInFps = unit.IsText("fps");
            if (!model.valueInFps && !unit.IsText("seconds"))
                unit.Fail("expected \"seconds\" or \"fps\"");
        }
    }
    return model;
}

std::vector<PacketSizeRange> ReadPacketSizes(const Node& node) {
    std::vector<PacketSizeRange> sizes;
    for (const Node& element : node.Elements()) {
        if (element.Json().is_array()) {
            // An array is a [lo, hi] range and a number is a single size: [[512, 1024], 2048]
            // gives {512, 1024} and {2048, 2048}.
            auto [lo, hi] = ReadPair(element, 0, 0xFFFF);
            if (hi < lo)
                element.Fail("a range is [lo, hi] with lo <= hi");
            sizes.push_back({lo, hi});
        } else {
            const uint32_t bytes = element.U32(0xFFFF);
            sizes.push_back({bytes, bytes});
        }
    }
    return sizes;
}

ValueSetting ReadValueSetting(const Node& node) {
    if (node.IsText("present"))
        return ValueSetting::Present;
    if (node.IsText("absent"))
        return ValueSetting::Absent;
    if (node.IsText("fail"))
        return ValueSetting::Fail;
    if (node.IsText("stuck"))
        return ValueSetting::Stuck;
    node.Fail("expected \"present\", \"absent\", \"fail\" or \"stuck\"");
}

uint64_t ReadTotalBytes(const Node& node) {
    const uint64_t bytes = node.Number(kMaxTotalBytes);
    if (bytes == 0)
        node.Fail("must be at least 1");
    return bytes;
}

Format7Override ReadOverride(const Node& node) {
    node.Known({"when", "frame_interval", "error_flag_1", "error_flag_2", "total_bytes", "value_setting"});
    Format7Override o;
    const Node when = node.At("when");
    when.Known({"width", "height", "coding"});
    // Each condition is optional; a width or height is bounded like max_image_size.
    if (when.Has("width"))
        o.width = when.At("width").U32(kMaxImageSide);
    if (when.Has("height"))
        o.height = when.At("height").U32(kMaxImageSide);
    if (when.Has("coding"))
        o.coding = ReadCoding(when.At("coding"));
    if (node.Has("frame_interval"))
        o.frameInterval = ReadFrameInterval(node.At("frame_interval"));
    if (node.Has("error_flag_1"))
        o.errorFlag1 = node.At("error_flag_1").Bool();
    if (node.Has("error_flag_2"))
        o.errorFlag2 = ReadPacketSizes(node.At("error_flag_2"));
    if (node.Has("total_bytes"))
        o.totalBytes = ReadTotalBytes(node.At("total_bytes"));
    if (node.Has("value_setting"))
        o.valueSetting = ReadValueSetting(node.At("value_setting"));
    return o;
}

void ReadPacket(const Node& node, Format7ModeProfile& mode, ULONG speedFlags) {
    node.Known({"unit", "max"});
    const Node unit = node.At("unit"), max = node.At("max");
    // Both fields are bounded to 16 bits before the checks below.
    mode.packetUnit = unit.U32(0xFFFF);
    mode.packetMax = max.U32(0xFFFF);
    if (mode.packetUnit == 0 || mode.packetUnit % 4 != 0)
        unit.Fail("packets carry whole quadlets: a non-zero multiple of 4");
    // Unit 12 with max 1000 is refused, since 1000 % 12 is 4. Unit 8 with max 1000 passes.
    if (mode.packetMax < mode.packetUnit || mode.packetMax % mode.packetUnit != 0)
        max.Fail("must be a multiple of the unit, at least the unit");
    // Checked after the unit rules, so the speed message only appears for an otherwise valid pair.
    if (mode.packetMax > MaxPayloadBytes(speedFlags))
        max.Fail("exceeds what " + SpeedName(speedFlags) + " carries (" +
                 std::to_string(MaxPayloadBytes(speedFlags)) + " bytes)");
}

Format7ModeProfile ReadFormat7Mode(const Node& node, ULONG speedFlags) {
    node.Known({"max_image_size", "unit_size", "unit_position", "binning", "color_codings", "color_filter",
                "value_setting", "packet", "frame_interval", "error_flag_1", "error_flag_2", "total_bytes",
                "overrides"});
    Format7ModeProfile mode;
    std::tie(mode.maxWidth, mode.maxHeight) = ReadPair(node.At("max_image_size"), 1, kMaxImageSide);
    std::tie(mode.unitWidth, mode.unitHeight) = ReadPair(node.At("unit_size"), 1, kMaxImageSide);
    // With unit_size [8, 4], a max of [1280, 962] is refused because 962 % 4 is 2.
    if (mode.maxWidth % mode.unitWidth != 0 || mode.maxHeight % mode.unitHeight != 0)
        node.At("max_image_size").Fail("must be a multiple of unit_size");
    if (node.Has("unit_position"))
        std::tie(mode.positionUnitX, mode.positionUnitY) =
            ReadPair(node.At("unit_position"), 0, kMaxImageSide);
    if (node.Has("binning")) {
        // U32(4) caps the value; 3 is then refused as not a power of two.
        mode.binning = node.At("binning").U32(4);
        if (mode.binning != 1 && mode.binning != 2 && mode.binning != 4)
            node.At("binning").Fail("expected 1, 2 or 4");
    }
    // color_codings is required, and each coding may appear once.
    for (const Node& coding : node.At("color_codings").Elements()) {
        const ColorCoding read = ReadCoding(coding);
        if (std::find(mode.codings.begin(), mode.codings.end(), read) != mode.codings.end())
            coding.Fail("colour coding listed twice");
        mode.codings.push_back(read);
    }
    if (mode.codings.empty())
        node.At("color_codings").Fail("a mode offers at least one colour coding");
    if (node.Has("color_filter")) {
        const Node filter = node.At("color_filter");
        // "fail" sets filterFails and leaves filter at its default. Any other value must name a
        // filter.
        mode.filterFails = filter.IsText("fail");
        if (!mode.filterFails)
            mode.filter = ReadBayerFilter(filter, "or \"fail\"");
    }
    // packet is required; ReadPacket fills packetUnit and packetMax in place.
    ReadPacket(node.At("packet"), mode, speedFlags);

    Format7Dynamics& dynamics = mode.dynamics;
    if (node.Has("value_setting"))
        dynamics.valueSetting = ReadValueSetting(node.At("value_setting"));
    if (node.Has("frame_interval"))
        dynamics.frameInterval = ReadFrameInterval(node.At("frame_interval"));
    if (node.Has("error_flag_1"))
        dynamics.errorFlag1 = node.At("error_flag_1").Bool();
    if (node.Has("error_flag_2"))
        dynamics.errorFlag2 = ReadPacketSizes(node.At("error_flag_2"));
    if (node.Has("total_bytes"))
        dynamics.totalBytes = ReadTotalBytes(node.At("total_bytes"));
    if (node.Has("overrides"))
        for (const Node& o : node.At("overrides").Elements())
            mode.overrides.push_back(ReadOverride(o));
    return mode;
}

} // namespace

BayerFilter ReadBayerFilter(const Node& filter, const std::string& alternatives) {
    // The position in this list becomes the BayerFilter value, so the order must match that type's
    // values.
    static constexpr const char* kFilters[] = {"RGGB", "GBRG", "GRBG", "BGGR"};
    auto known = std::find_if(std::begin(kFilters), std::end(kFilters),
                              [&](const char* f) { return filter.IsText(f); });
    if (known == std::end(kFilters))
        filter.Fail("expected \"RGGB\", \"GBRG\", \"GRBG\", \"BGGR\"" +
                    (alternatives.empty() ? std::string() : " " + alternatives));
    return BayerFilter(known - std::begin(kFilters));
}

std::map<uint32_t, FixedFormatProfile> ReadFixedFormats(const Node& formats, ULONG speedFlags) {
    std::map<uint32_t, FixedFormatProfile> read;
    for (const auto& [formatKey, formatNode] : formats.Members()) {
        const uint32_t format = ReadKeyNumber(formatKey, formatNode, kFixedFormatCount - 1, "format");
        formatNode.Known({"v_mode_inq", "modes"});
        // The format's entry is created even when it lists no modes, so v_mode_inq alone is kept.
        FixedFormatProfile& fixed = read[format];
        if (formatNode.Has("v_mode_inq"))
            fixed.modeInq = formatNode.At("v_mode_inq").U32();
        if (!formatNode.Has("modes"))
            continue;
        for (const auto& [modeKey, rates] : formatNode.At("modes").Members()) {
            const uint32_t mode = ReadKeyNumber(modeKey, rates, kModesPerFormat - 1, "mode");
            const FixedMode* known = FindFixedMode(format, mode);
            // A digit within range can still name a mode the format lacks, e.g. a mode number past
            // the last one its table defines.
            if (!known)
                rates.Fail("Format_" + std::to_string(format) + " has no mode " + std::to_string(mode));
            FixedModeProfile profile = ReadRates(rates);
            // Payload is checked against the rates just read, so a "fail" mode (empty rate word)
            // is never refused here.
            CheckPayload(rates, *known, profile, speedFlags);
            fixed.modes[mode] = profile;
        }
    }
    return read;
}

Format7Profile ReadFormat7(const Node& format7, ULONG speedFlags) {
    format7.Known({"v_mode_inq_7", "modes"});
    Format7Profile read;
    if (format7.Has("v_mode_inq_7"))
        read.modeInq = format7.At("v_mode_inq_7").U32();
    if (format7.Has("modes"))
        for (const auto& [modeKey, mode] : format7.At("modes").Members())
            read.modes[ReadKeyNumber(modeKey, mode, kModesPerFormat - 1, "mode")] =
                ReadFormat7Mode(mode, speedFlags);
    return read;
}

} // namespace sim::profile
