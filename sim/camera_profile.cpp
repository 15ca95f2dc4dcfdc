/*
 * Reads a camera profile from JSON text. ParseProfile checks the top-level keys and fills a
 * CameraProfile section by section through the profile readers. It then builds the camera layout
 * once and discards it, so errors only a laid-out camera can reveal appear at load time.
 * LoadProfile looks first among the built-in profiles by name, then at a file read up to a fixed
 * size. Every error becomes a ProfileError naming the origin and, where there is one, the field.
 */
#include "sim/camera_profile.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/bus1394/irb.h"
#include "platform/common/bounded_read.h"
#include "sim/builtin_profiles.h"
#include "sim/camera_layout.h"
#include "sim/profile/profile_sections.h"

namespace sim {
namespace {

using profile::Node;

constexpr uint32_t kMaxInitializeMs = 60'000;
// The command registers lie in the node's register space above the configuration ROM.
constexpr uint32_t kLowestCommandBase = 0xF0000800;

ULONG ReadSpeed(const Node& root) {
    // Without a "speed" key the camera runs at S400.
    if (!root.Has("speed"))
        return SPEED_FLAGS_400;
    const Node speed = root.At("speed");
    static constexpr std::pair<const char*, ULONG> kSpeeds[] = {{"S100", SPEED_FLAGS_100},
                                                                {"S200", SPEED_FLAGS_200},
                                                                {"S400", SPEED_FLAGS_400},
                                                                {"S800", SPEED_FLAGS_800}};
    for (const auto& [name, flags] : kSpeeds)
        if (speed.IsText(name))
            return flags;
    // Any other value, text or not, fails on the speed node.
    speed.Fail("expected \"S100\", \"S200\", \"S400\" or \"S800\"");
}

// Vendor and model names go into the ROM's text leaves.
std::string ReadRomName(const Node& root, const char* key) {
    if (!root.Has(key))
        return {};
    const Node node = root.At(key);
    std::string name = node.String();
    // The limit counts bytes of the string, not characters.
    if (name.size() > kMaxRomNameBytes)
        node.Fail("longer than the configuration ROM holds (" + std::to_string(kMaxRomNameBytes) + " bytes)");
    if (name.find('\0') != std::string::npos)
        node.Fail("holds a zero character");
    return name;
}

void ReadIdentity(const Node& root, CameraProfile& profile) {
    profile.name = root.At("name").String();
    if (profile.name.empty())
        root.At("name").Fail("must not be empty");
    if (root.Has("summary"))
        profile.summary = root.At("summary").String();
    // The argument caps the value: vendor_id fits 24 bits and chip_id_hi 8 bits.
    profile.vendorId = root.At("vendor_id").U32(0xFFFFFF);
    profile.chipIdHi = uint8_t(root.At("chip_id_hi").U32(0xFF));
    profile.chipIdLo = root.At("chip_id_lo").U32();
    profile.vendorName = ReadRomName(root, "vendor_name");
    profile.modelName = ReadRomName(root, "model_name");
    profile.speedFlags = ReadSpeed(root);
    if (root.Has("command_regs_base")) {
        const Node base = root.At("command_regs_base");
        profile.commandRegsBase = base.U32();
        // 0xF0F00000 passes, while 0xF0000400 is too low and 0xF0000802 is misaligned.
        if (profile.commandRegsBase < kLowestCommandBase || profile.commandRegsBase % 4 != 0)
            base.Fail("must be quadlet aligned and above the configuration ROM (0xF0000800 and up)");
    }
    if (root.Has("initialize_ms"))
        profile.initializeMs = root.At("initialize_ms").U32(kMaxInitializeMs);
}

// The maker's block, under its name or its older spelling (not both); the firmware version, given
// at the top, lives in it.
void ReadMakerSection(const Node& root, CameraProfile& profile) {
    if (root.Has("maker") && root.Has("maker_block"))
        root.At("maker_block")
            .Fail("\"maker\" and its older spelling \"maker_block\" are the same section: give one");
    // The check above leaves at most one of the two keys, so this reads at most one section.
    for (const char* key : {"maker", "maker_block"})
        if (root.Has(key))
            profile.maker = profile::ReadMaker(root.At(key));
    if (!root.Has("firmware_version"))
        return;
    const Node firmware = root.At("firmware_version");
    if (!profile.maker)
        firmware.Fail("the firmware version lives in the maker's block: add a \"maker\" section");
    // The text "fail" marks the firmware version as failing; any other value must be a number.
    profile.maker->firmwareFails = firmware.IsText("fail");
    if (!profile.maker->firmwareFails)
        profile.maker->firmwareVersion = firmware.U32();
}

} // namespace

void FailProfile(const std::string& origin, const std::string& path, const std::string& what) {
    throw ProfileError("camera profile " + origin + ": field '" + path + "': " + what);
}

CameraProfile ParseProfile(const std::string& jsonText, const std::string& origin) {
    nlohmann::json json;
    try {
        // A parse error becomes a ProfileError carrying the origin.
        json = nlohmann::json::parse(jsonText);
    } catch (const nlohmann::json::parse_error& error) {
        throw ProfileError("camera profile " + origin + ": not valid JSON: " + error.what());
    }
    if (!json.is_object())
        throw ProfileError("camera profile " + origin + ": expected a JSON object at the top");

    const Node root(json, origin, "");
    root.Known({"name",
                "summary",
                "vendor_id",
                "chip_id_hi",
                "chip_id_lo",
                "vendor_name",
                "model_name",
                "speed",
                "command_regs_base",
                "initialize_ms",
                "firmware_version",
                "features",
                "fixed_formats",
                "sensor_filter",
                "v_format_inq",
                "format7",
                "trigger",
                "maker",
                "maker_block",
                "faults",
                "scene",
                "registers"});
    CameraProfile profile;
    profile.origin = origin;
    // Identity comes first because the speed flags read there are needed by the fixed formats and
    // Format_7.
    ReadIdentity(root, profile);
    if (root.Has("features"))
        profile.features = profile::ReadFeatures(root.At("features"));
    if (root.Has("fixed_formats"))
        profile.fixedFormats = profile::ReadFixedFormats(root.At("fixed_formats"), profile.speedFlags);
    if (root.Has("format7"))
        profile.format7 = profile::ReadFormat7(root.At("format7"), profile.speedFlags);
    if (root.Has("sensor_filter"))
        profile.sensorFilter = profile::ReadBayerFilter(root.At("sensor_filter"));
    if (root.Has("v_format_inq"))
        profile.formatInq = root.At("v_format_inq").U32();
    if (root.Has("trigger"))
        profile.trigger = profile::ReadTrigger(root.At("trigger"));
    ReadMakerSection(root, profile);
    if (root.Has("faults"))
        profile.faults = profile::ReadFaults(root.At("faults"));
    // The scene is read even when absent, through Find, and sees the profile filled so far, so it
    // must follow the sections it depends on.
    profile.scene = profile::ReadScene(root.Find("scene"), profile);
    if (root.Has("registers"))
        profile.registers = profile::ReadRawRegisters(root.At("registers"));

    // What only the laid-out camera can tell: overlapping blocks, register names.
    BuildCameraLayout(profile);
    return profile;
}

// Far more than any camera's description takes; a file past it is no profile.
constexpr uint64_t kMaxProfileBytes = 1 << 20;

CameraProfile LoadProfile(const std::string& nameOrPath) {
    // A built-in name wins over a file with the same name.
    if (const char* text = FindBuiltinProfile(nameOrPath))
        return ParseProfile(text, nameOrPath);
    std::error_code code;
    // The error_code form means a filesystem error is treated like a missing file instead of
    // throwing.
    if (!std::filesystem::exists(nameOrPath, code)) {
        std::string known;
        // The message lists the built-in names, separated by commas.
        for (const auto& name : BuiltinProfileNames())
            known += (known.empty() ? "" : ", ") + name;
        throw ProfileError("camera profile '" + nameOrPath + "': no such built-in profile (" + known +
                           ") and no such file");
    }
    const zeldcam::BoundedRead read = zeldcam::ReadBoundedFile(nameOrPath, kMaxProfileBytes);
    if (!read.bytes)
        throw ProfileError("camera profile " + read.error);
    return ParseProfile(*read.bytes, nameOrPath);
}

} // namespace sim
