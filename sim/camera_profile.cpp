#include "sim/camera_profile.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "sim/builtin_profiles.h"

namespace sim {
namespace {

using nlohmann::json;

[[noreturn]] void Fail(const std::string& origin, const std::string& field, const std::string& what) {
    throw ProfileError("camera profile " + origin + ": field '" + field + "': " + what);
}

// Numbers may be written as JSON integers or as strings ("0xF0F00000", "4096").
uint64_t ReadNumber(const json& value, const std::string& origin, const std::string& field, uint64_t max) {
    uint64_t number = 0;
    if (value.is_number_unsigned()) {
        number = value.get<uint64_t>();
    } else if (value.is_string()) {
        const std::string text = value.get<std::string>();
        size_t used = 0;
        try {
            number = std::stoull(text, &used, 0);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used == 0 || used != text.size())
            Fail(origin, field, "'" + text + "' is not a number");
    } else {
        Fail(origin, field, "expected a non-negative number or a string such as \"0x1F\"");
    }
    if (number > max) {
        std::ostringstream limit;
        limit << "value out of range (at most 0x" << std::hex << max << ")";
        Fail(origin, field, limit.str());
    }
    return number;
}

uint32_t ReadU32(const json& object, const std::string& key, const std::string& origin,
                 const std::string& path, uint64_t max = 0xFFFFFFFF) {
    if (!object.contains(key))
        Fail(origin, path + key, "missing");
    return uint32_t(ReadNumber(object.at(key), origin, path + key, max));
}

std::string ReadString(const json& object, const std::string& key, const std::string& origin,
                       const std::string& fallback = {}, bool required = true) {
    if (!object.contains(key)) {
        if (required)
            Fail(origin, key, "missing");
        return fallback;
    }
    if (!object.at(key).is_string())
        Fail(origin, key, "expected a string");
    return object.at(key).get<std::string>();
}

std::map<uint32_t, uint32_t> ReadRegisterMap(const json& object, const std::string& key,
                                             const std::string& origin, const std::string& path,
                                             uint32_t windowBytes) {
    std::map<uint32_t, uint32_t> registers;
    if (!object.contains(key))
        return registers;
    const json& map = object.at(key);
    if (!map.is_object())
        Fail(origin, path + key, "expected an object of \"offset\": value");
    for (const auto& [offsetText, value] : map.items()) {
        const std::string field = path + key + "." + offsetText;
        uint32_t offset = uint32_t(ReadNumber(json(offsetText), origin, field, windowBytes - 4));
        if (offset % 4 != 0)
            Fail(origin, field, "register offsets are multiples of 4");
        registers[offset] = uint32_t(ReadNumber(value, origin, field, 0xFFFFFFFF));
    }
    return registers;
}

uint32_t ReadSpeed(const json& root, const std::string& origin) {
    std::string speed = ReadString(root, "speed", origin, "S400", false);
    if (speed == "S400")
        return 0x04;
    if (speed == "S800")
        return 0x08;
    Fail(origin, "speed", "expected \"S400\" or \"S800\", got \"" + speed + "\"");
}

void ReadMakerBlock(const json& root, CameraProfile& profile) {
    if (!root.contains("maker_block"))
        return;
    const std::string& origin = profile.origin;
    const json& block = root.at("maker_block");
    if (!block.is_object())
        Fail(origin, "maker_block", "expected an object");
    profile.hasMakerBlock = true;
    profile.makerRegisters = ReadRegisterMap(block, "registers", origin, "maker_block.", 0x1000);
    if (!block.contains("memory_block"))
        return;
    const json& memory = block.at("memory_block");
    if (!memory.is_object())
        Fail(origin, "maker_block.memory_block", "expected an object");
    const std::string path = "maker_block.memory_block.";
    MemoryBlockProfile window{ReadU32(memory, "address", origin, path),
                              ReadU32(memory, "length", origin, path, 1 << 20)};
    if (window.address % 4 != 0 || window.length % 4 != 0 || window.length == 0)
        Fail(origin, path + "length", "address and length must be non-zero multiples of 4");
    if (window.address < 0xF0000000 || uint64_t(window.address) + window.length > 0x100000000ULL)
        Fail(origin, path + "address", "must lie in the node's register space (0xF0000000 and up)");
    profile.memoryBlock = window;
}

} // namespace

CameraProfile ParseProfile(const std::string& jsonText, const std::string& origin) {
    json root;
    try {
        root = json::parse(jsonText);
    } catch (const json::parse_error& error) {
        throw ProfileError("camera profile " + origin + ": not valid JSON: " + error.what());
    }
    if (!root.is_object())
        throw ProfileError("camera profile " + origin + ": expected a JSON object at the top");

    CameraProfile profile;
    profile.origin = origin;
    profile.name = ReadString(root, "name", origin);
    profile.summary = ReadString(root, "summary", origin, "", false);
    profile.vendorId = ReadU32(root, "vendor_id", origin, "", 0xFFFFFF);
    profile.chipIdHi = uint8_t(ReadU32(root, "chip_id_hi", origin, "", 0xFF));
    profile.chipIdLo = ReadU32(root, "chip_id_lo", origin, "");
    profile.vendorName = ReadString(root, "vendor_name", origin, "", false);
    profile.modelName = ReadString(root, "model_name", origin, "", false);
    profile.speedFlags = ReadSpeed(root, origin);
    if (root.contains("command_regs_base")) {
        profile.commandRegsBase = ReadU32(root, "command_regs_base", origin, "");
        if (profile.commandRegsBase < 0xF0000800 || profile.commandRegsBase % 4 != 0 ||
            profile.commandRegsBase > 0xFFFFF000)
            Fail(origin, "command_regs_base", "must be quadlet aligned, above the ROM and below 0xFFFFF000");
    }
    profile.commandRegisters = ReadRegisterMap(root, "registers", origin, "", 0x1000);
    ReadMakerBlock(root, profile);
    return profile;
}

CameraProfile LoadProfile(const std::string& nameOrPath) {
    if (const char* text = FindBuiltinProfile(nameOrPath))
        return ParseProfile(text, nameOrPath);
    std::ifstream file(nameOrPath);
    if (!file) {
        std::string known;
        for (const auto& name : BuiltinProfileNames())
            known += (known.empty() ? "" : ", ") + name;
        throw ProfileError("camera profile '" + nameOrPath + "': no such built-in profile (" + known +
                           ") and no such file");
    }
    std::stringstream text;
    text << file.rdbuf();
    return ParseProfile(text.str(), nameOrPath);
}

} // namespace sim
