/*
 * Reads the maker section into a MakerProfile. Every key is optional, and unknown keys are
 * refused. Each key is read by a small helper: control registers at 0x038 and 0x03C, a three-value
 * white balance with eight-bit fields (read through ReadFeature), first and second auto-function
 * blocks, a memory block with optional hex content, a description, a nine-entry colour matrix, an
 * exposure limit feature, a capabilities word and raw registers. The node's path is kept as the
 * profile's key.
 */
#include <cctype>

#include "sim/camera_layout.h"
#include "sim/profile/profile_sections.h"

namespace sim::profile {
namespace {

// A memory block's length may be at most 1 MiB.
constexpr uint32_t kMaxMemoryBytes = 1 << 20;
constexpr uint32_t kMakerValueMax = 0xFF; // the maker's white balance holds eight-bit values

// Hex digits, two a byte, blanks allowed between bytes: "01 00 FF 00".
std::vector<uint8_t> ReadHexBytes(const Node& node) {
    const std::string text = node.String();
    std::vector<uint8_t> bytes;
    // i moves by one over a blank and by two over each byte. A blank between the two digits of a
    // byte is therefore refused.
    for (size_t i = 0; i < text.size();) {
        if (std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        // A lone trailing digit fails: in "0F1" the check fails at character 2.
        if (i + 1 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 1])))
            node.Fail("bad hex at character " + std::to_string(i) + ": expected two hex digits a byte");
        // Two checked hex digits always parse, so stoul cannot throw here.
        bytes.push_back(uint8_t(std::stoul(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

MemoryBlockProfile ReadMemoryBlock(const Node& node) {
    node.Known({"address", "length", "content"});
    MemoryBlockProfile memory;
    const Node address = node.At("address"), length = node.At("length");
    memory.address = address.U32();
    memory.length = length.U32(kMaxMemoryBytes);
    // The length must be whole quadlets: 6 is refused, 8 is accepted.
    if (memory.length == 0 || memory.length % 4 != 0)
        length.Fail("must be a non-zero multiple of 4");
    if (memory.address % 4 != 0)
        address.Fail("must be quadlet aligned");
    // The end is summed in 64 bits so it cannot wrap. Address 0xFFFFFFF0 with length 0x20 gives
    // 0x100000010 and is refused, while ending exactly at 0x100000000 is accepted.
    if (memory.address < 0xF0000000 || uint64_t(memory.address) + memory.length > 0x100000000ULL)
        address.Fail("must lie in the node's register space (0xF0000000 and up, ending by 0xFFFFFFFF)");
    if (node.Has("content")) {
        memory.content = ReadHexBytes(node.At("content"));
        // Content shorter than the block is accepted.
        if (memory.content.size() > memory.length)
            node.At("content").Fail("longer than the memory block");
    }
    return memory;
}

AutoFunctionValueProfile ReadAutoFunctionValue(const Node& node) {
    node.Known({"min", "max", "value"});
    // min and max are required. value starts at 0 and is replaced below.
    AutoFunctionValueProfile value{node.At("min").U32(), node.At("max").U32(), 0};
    if (value.max < value.min)
        node.At("max").Fail("below min");
    // An absent value defaults to min, which always lies in range.
    value.value = node.Has("value") ? node.At("value").U32() : value.min;
    if (value.value < value.min || value.value > value.max)
        node.At("value").Fail("outside min..max");
    return value;
}

AutoFunctionsProfile ReadAutoFunctions(const Node& node) {
    node.Known({"first_switch", "first_block", "second_block", "control"});
    AutoFunctionsProfile functions;
    if (node.Has("first_switch"))
        functions.firstSwitch = node.At("first_switch").Bool();
    if (node.Has("first_block"))
        functions.first = ReadAutoFunctionValue(node.At("first_block"));
    if (node.Has("second_block"))
        functions.second = ReadAutoFunctionValue(node.At("second_block"));
    if (node.Has("control"))
        functions.control = node.At("control").U32();
    return functions;
}

void ReadControlRegisters(const Node& node, MakerProfile& maker) {
    for (const auto& [key, value] : node.Members()) {
        size_t used = 0;
        unsigned long offset = 0;
        try {
            // Base 0 accepts "0x038" as well as decimal "56". used must cover the whole key, so
            // "0x38z" is refused. A key with no digits throws, which also leads to the refusal
            // below.
            offset = std::stoul(key, &used, 0);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used == key.size() && offset == 0x038)
            maker.control038 = value.U32();
        else if (used == key.size() && offset == 0x03C)
            maker.control03C = value.U32();
        else
            value.Fail("the maker's control registers are \"0x038\" and \"0x03C\"");
    }
}

std::array<int32_t, 9> ReadColorMatrix(const Node& node) {
    std::array<int32_t, 9> matrix{};
    std::vector<Node> elements = node.Elements(9);
    for (size_t i = 0; i < 9; ++i)
        matrix[i] = int32_t(elements[i].Signed(INT32_MIN, INT32_MAX));
    return matrix;
}

} // namespace

MakerProfile ReadMaker(const Node& node) {
    node.Known({"control_registers", "software_trigger", "packed_auto_function", "white_balance",
                "auto_functions", "memory_block", "description", "color_matrix", "green_smoothing",
                "exposure_auto_max", "capabilities", "registers"});
    MakerProfile maker;
    // Kept so later messages can name this section under whichever key it was read from.
    maker.key = node.Path();
    if (node.Has("control_registers"))
        ReadControlRegisters(node.At("control_registers"), maker);
    if (node.Has("software_trigger"))
        maker.softwareTrigger = node.At("software_trigger").Bool();
    if (node.Has("packed_auto_function"))
        maker.packedAutoFunction = node.At("packed_auto_function").U32();
    if (node.Has("white_balance"))
        maker.whiteBalance =
            ReadFeature(node.At("white_balance"), "maker's white_balance", 0, 3, kMakerValueMax, false);
    if (node.Has("auto_functions"))
        maker.autoFunctions = ReadAutoFunctions(node.At("auto_functions"));
    if (node.Has("memory_block"))
        maker.memoryBlock = ReadMemoryBlock(node.At("memory_block"));
    if (node.Has("description")) {
        const Node description = node.At("description");
        maker.description = description.String();
        // The limit comes from the camera layout.
        if (maker.description->size() > layout::kMaxDescriptionBytes)
            description.Fail("longer than " + std::to_string(layout::kMaxDescriptionBytes) + " bytes");
        if (maker.description->find('\0') != std::string::npos)
            description.Fail("holds a zero character");
    }
    if (node.Has("color_matrix"))
        maker.colorMatrix = ReadColorMatrix(node.At("color_matrix"));
    if (node.Has("green_smoothing"))
        maker.greenSmoothing = node.At("green_smoothing").Bool();
    if (node.Has("exposure_auto_max"))
        maker.exposureAutoMax = ReadFeature(node.At("exposure_auto_max"), "exposure_auto_max",
                                            layout::kExposureAutoMaxOffset, 1, 0xFFF, true);
    if (node.Has("capabilities"))
        maker.capabilities = node.At("capabilities").U32();
    if (node.Has("registers"))
        maker.registers = ReadRawRegisters(node.At("registers"));
    return maker;
}

} // namespace sim::profile
