/*
 * Reads the features section into FeatureProfiles. ReadFeatures first refuses any key that is not
 * an IIDC name in kFeatures, then walks kFeatures in table order, so the result is ordered by
 * offset whatever the JSON key order. ReadFeature fills one profile with its capability flags, a
 * min..max range, its value and auto target (one number per component), the auto step, the
 * one-push time and optional absolute control. White balance carries two components and no
 * absolute control. The maker section also calls ReadFeature, with its own component count and
 * value limit.
 */
#include "sim/profile/profile_sections.h"

namespace sim::profile {
namespace {

// Pairs an accepted feature key with its register offset.
struct FeatureName {
    const char* name;
    uint32_t offset;
};
// The IIDC features by name, in offset order. The trigger (0x30) is a section of its own.
constexpr FeatureName kFeatures[] = {
    {"brightness", 0x00},     {"auto_exposure", 0x04}, {"sharpness", 0x08},
    {"white_balance", 0x0C},  {"hue", 0x10},           {"saturation", 0x14},
    {"gamma", 0x18},          {"shutter", 0x1C},       {"gain", 0x20},
    {"iris", 0x24},           {"focus", 0x28},         {"temperature", 0x2C},
    {"trigger_delay", 0x34},  {"white_shading", 0x38}, {"frame_rate", 0x3C},
    {"zoom", 0x80},           {"pan", 0x84},           {"tilt", 0x88},
    {"optical_filter", 0x8C}, {"capture_size", 0xC0},  {"capture_quality", 0xC4},
};

// Upper bound on one_push_ms in milliseconds, which is 60 seconds.
constexpr uint32_t kMaxOnePushMs = 60'000;

// A value with one number per component: a number, or an array of `components` numbers.
std::vector<uint32_t> ReadComponents(const Node& node, size_t components, uint32_t min, uint32_t max) {
    // With one component the node itself is the number. Otherwise Elements requires an array of
    // exactly `components` entries, so for white balance 5 or [1, 2, 3] is refused.
    std::vector<Node> elements;
    if (components == 1)
        elements.push_back(node);
    else
        elements = node.Elements(components);
    std::vector<uint32_t> values;
    for (const Node& element : elements) {
        // U32(max) already refuses values above max, so only the lower bound is checked here.
        const uint32_t value = element.U32(max);
        if (value < min)
            element.Fail("below the feature's min (" + std::to_string(min) + ")");
        values.push_back(value);
    }
    return values;
}

// A table of [integer, absolute] points, both increasing, inside the integer range.
std::vector<std::pair<uint32_t, double>> ReadMapTable(const Node& map, const FeatureProfile& feature) {
    // For example [[0, 1.0], [4095, 2.5]] maps integer 0 to 1.0 and integer 4095 to 2.5.
    std::vector<std::pair<uint32_t, double>> points;
    for (const Node& point : map.Elements()) {
        std::vector<Node> pair = point.Elements(2);
        const uint32_t integer = pair[0].U32(feature.max);
        const double absolute = pair[1].Real();
        if (integer < feature.min)
            pair[0].Fail("below the feature's min (" + std::to_string(feature.min) + ")");
        // Both coordinates must rise strictly. [[0, 1.0], [0, 2.0]] is refused because the integer
        // repeats.
        if (!points.empty() && (integer <= points.back().first || absolute <= points.back().second))
            point.Fail("points must increase in both the integer and the absolute value");
        points.emplace_back(integer, absolute);
    }
    if (points.size() < 2)
        map.Fail("a table needs at least two points");
    return points;
}

void ReadAbsolute(const Node& node, FeatureProfile& feature) {
    // A missing unit is stored as an empty string.
    feature.unit = node.Has("unit") ? node.At("unit").String() : "";
    std::optional<Node> map = node.Find("map");
    // An absent map or "linear" leaves the table empty. That case falls through to abs_min and
    // abs_max, which At then requires.
    if (map && !map->IsText("linear")) {
        if (!map->Json().is_array())
            map->Fail("expected \"linear\" or a table of [integer, absolute] points");
        feature.map = ReadMapTable(*map, feature);
    }
    if (feature.map.empty()) {
        feature.absMin = node.At("abs_min").Real();
        feature.absMax = node.At("abs_max").Real();
        // Equal bounds are refused too. Real has already refused non-finite values.
        if (!(feature.absMin < feature.absMax))
            node.At("abs_max").Fail("must be above abs_min");
        return;
    }
    // A table's endpoints give the absolute range, so explicit bounds are refused alongside it.
    for (const char* key : {"abs_min", "abs_max"})
        if (node.Has(key))
            node.At(key).Fail("a table gives the absolute range; leave out abs_min and abs_max");
}

} // namespace

FeatureProfile ReadFeature(const Node& node, const std::string& name, uint32_t offset, size_t components,
                           uint32_t valueMax, bool absoluteAllowed) {
    node.Known({"one_push", "readout", "on_off", "auto", "manual", "absolute", "min", "max", "value",
                "auto_target", "auto_step", "one_push_ms", "abs_min", "abs_max", "unit", "map"});
    FeatureProfile feature;
    feature.name = name;
    feature.offset = offset;
    // A flag whose key is absent keeps the default from FeatureProfile.
    const std::pair<const char*, bool*> capabilities[] = {
        {"one_push", &feature.onePush}, {"readout", &feature.readout}, {"on_off", &feature.onOff},
        {"auto", &feature.autoMode},    {"manual", &feature.manual},   {"absolute", &feature.absolute},
    };
    for (const auto& [key, flag] : capabilities)
        if (node.Has(key))
            *flag = node.At(key).Bool();

    // An absent min or max takes the widest range, 0 to valueMax. Both are bounded by valueMax.
    feature.min = node.Has("min") ? node.At("min").U32(valueMax) : 0;
    feature.max = node.Has("max") ? node.At("max").U32(valueMax) : valueMax;
    if (feature.max < feature.min)
        node.At("max").Fail("below min");
    // Without a value, each component starts at min. The range has to be settled first, because
    // ReadComponents checks against it.
    feature.value = node.Has("value") ? ReadComponents(node.At("value"), components, feature.min, feature.max)
                                      : std::vector<uint32_t>(components, feature.min);
    // The auto target defaults to the same numbers as value.
    feature.autoTarget = node.Has("auto_target")
                             ? ReadComponents(node.At("auto_target"), components, feature.min, feature.max)
                             : feature.value;
    if (node.Has("auto_step")) {
        feature.autoStep = node.At("auto_step").U32(valueMax);
        if (feature.autoStep == 0)
            node.At("auto_step").Fail("must be at least 1");
    }
    if (node.Has("one_push_ms"))
        feature.onePushMs = node.At("one_push_ms").U32(kMaxOnePushMs);

    if (feature.absolute) {
        // Fail does not return, so ReadAbsolute is reached only when absolute control is allowed.
        if (!absoluteAllowed)
            node.At("absolute")
                .Fail(components > 1 ? "absolute control of a feature with several values is not offered"
                                     : "this feature has no absolute control");
        ReadAbsolute(node, feature);
    } else {
        // Keys that only mean something under absolute control are refused when it is off, so they
        // cannot be silently ignored.
        for (const char* key : {"abs_min", "abs_max", "unit", "map"})
            if (node.Has(key))
                node.At(key).Fail("needs \"absolute\": true");
    }
    return feature;
}

std::vector<FeatureProfile> ReadFeatures(const Node& features) {
    for (const auto& [key, node] : features.Members()) {
        // A trigger key gets its own message, pointing to the trigger section, instead of the
        // generic unknown-name one.
        if (key == "trigger")
            node.Fail("the trigger is described by the \"trigger\" section, not as a feature");
        bool known = false;
        for (const FeatureName& f : kFeatures)
            known = known || key == f.name;
        if (!known)
            node.Fail(
                "unknown feature (IIDC feature names: brightness, auto_exposure, sharpness, white_balance, "
                "hue, saturation, gamma, shutter, gain, iris, focus, temperature, trigger_delay, "
                "white_shading, frame_rate, zoom, pan, tilt, optical_filter, capture_size, capture_quality)");
    }
    std::vector<FeatureProfile> read;
    // Find returns nothing for a feature the profile leaves out, and that feature is skipped.
    for (const FeatureName& known : kFeatures) {
        std::optional<Node> node = features.Find(known.name);
        if (!node)
            continue;
        // White balance, at offset 0x0C, carries two values, and ReadFeature is told it has no
        // absolute control. Every feature's fields are bounded by 0xFFF.
        const bool whiteBalance = known.offset == 0x0C;
        read.push_back(
            ReadFeature(*node, known.name, known.offset, whiteBalance ? 2 : 1, 0xFFF, !whiteBalance));
    }
    return read;
}

} // namespace sim::profile
