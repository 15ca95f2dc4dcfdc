// Every built-in profile answers the inquiry words its sections imply, through the bus side.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/sim/camera_bus.h"

namespace {

using namespace simtest;

// Checks the built-in profiles from the bus side with single-quadlet reads. These cover the
// inquiry, status and pointer registers of each profile, what the camera answers where a profile
// lacks a block, the frame-interval inquiry in each profile's model, and the named register
// listing. Every check reads through the bus-side helpers rather than the profile's fields. A test
// therefore fails if a profile parses but the register layout built from it is wrong.
constexpr uint32_t kColorF7Mode0 = kBase + 0x2000; // where color-f7's V_CSR_INQ_7_0 points

TEST(BuiltinProfiles, AnswerTheInquiryWordsTheirSectionsImply) {
    // Pointer registers are expected as quadlet offsets: the target address with its top four bits
    // masked off, divided by four. V_RATE_INQ for format f and mode m sits at 0x200 + 4 * (8f +
    // m), so Format_1 mode 5 is 4 * 13 and Format_2 mode 2 is 4 * 18. SHUTTER_ABS_CSR points at
    // kBase + 0x1000 plus four times 0x1C, the shutter offset also seen at 0x51C and 0x81C.
    struct Case {
        const char* profile;
        const char* what;
        uint32_t address;
        uint32_t value;
    } cases[] = {
        {"mono-fixed", "V_FORMAT_INQ: formats 0 and 1", kBase + 0x100, 0xC0000000},
        {"mono-fixed", "V_MODE_INQ_0: modes 5 and 6", kBase + 0x180, 0x06000000},
        {"mono-fixed", "V_MODE_INQ_1: modes 2 and 5", kBase + 0x184, 0x24000000},
        {"mono-fixed", "V_RATE_INQ_0_5: 7.5 to 60 fps", kBase + 0x200 + 4 * 5, 0x3C000000},
        {"mono-fixed", "V_RATE_INQ_1_5: 3.75 to 15 fps", kBase + 0x200 + 4 * 13, 0x70000000},
        {"mono-fixed", "FEATURE_HI_INQ: brightness, gamma, shutter, gain", kBase + 0x404, 0x83800000},
        {"mono-fixed", "FEATURE_LO_INQ", kBase + 0x408, 0},
        {"mono-fixed", "BRIGHTNESS_INQ: readout, manual, 0..255", kBase + 0x500, 0x890000FF},
        {"mono-fixed", "SHUTTER_INQ: one-push, readout, auto, manual, 1..1000", kBase + 0x51C, 0x9B0013E8},
        {"mono-fixed", "SHUTTER: present, on, 300", kBase + 0x81C, 0x8200012C},
        {"mono-fixed", "BASIC_FUNC_INQ: power control only", kBase + 0x400, 0x00008000},
        {"mono-fixed", "TRIGGER_INQ: no trigger", kBase + 0x530, 0},

        {"color-f7", "V_FORMAT_INQ: Format_7 only", kBase + 0x100, 0x01000000},
        {"color-f7", "V_MODE_INQ_7: mode 0", kBase + 0x19C, 0x80000000},
        {"color-f7", "V_CSR_INQ_7_0", kBase + 0x2E0, (kColorF7Mode0 & 0x0FFFFFFF) >> 2},
        {"color-f7", "MAX_IMAGE_SIZE_INQ", kColorF7Mode0 + 0x000, 1280u << 16 | 960},
        {"color-f7", "UNIT_SIZE_INQ", kColorF7Mode0 + 0x004, 8u << 16 | 8},
        {"color-f7", "COLOR_CODING_INQ: Mono8, Raw8", kColorF7Mode0 + 0x014, 0x80400000},
        {"color-f7", "TOTAL_BYTES_LO_INQ", kColorF7Mode0 + 0x03C, 1280 * 960},
        {"color-f7", "PACKET_PARA_INQ", kColorF7Mode0 + 0x040, 4u << 16 | 8192},
        {"color-f7", "BYTE_PER_PACKET", kColorF7Mode0 + 0x044, 8192u << 16 | 8192},
        {"color-f7", "UNIT_POSITION_INQ", kColorF7Mode0 + 0x04C, 8u << 16 | 8},
        {"color-f7", "COLOR_FILTER_ID: BGGR", kColorF7Mode0 + 0x058, 0x03000000},
        {"color-f7", "VALUE_SETTING: present", kColorF7Mode0 + 0x07C, 0x80000000},
        {"color-f7", "FEATURE_HI_INQ: brightness, shutter, gain, trigger", kBase + 0x404, 0x81880000},
        {"color-f7", "SHUTTER_INQ: absolute, one-push, readout, auto, manual", kBase + 0x51C, 0xDB001FFF},
        {"color-f7", "SHUTTER_ABS_CSR", kBase + 0x71C, ((kBase + 0x1000 + 4 * 0x1C) & 0x0FFFFFFF) >> 2},
        {"color-f7", "TRIGGER_INQ: polarity, software, modes 0, 1, 14", kBase + 0x530, 0x8201C002},
        {"color-f7", "TRIGGER_MODE: present, off, mode 0", kBase + 0x830, 0x80000000},
        {"color-f7", "BASIC_FUNC_INQ: maker's block, 1394b, power control", kBase + 0x400, 0x80808000},
        {"color-f7", "FirmwareVersion", kMaker + 0x014, 3120},
        {"color-f7", "CapabilityFlags", kMaker + 0x400, 0x71F1},
        {"color-f7", "WhiteBalanceInq: one-push, auto, manual, 0..255", kMaker + 0x50C, 0x930000FF},
        {"color-f7", "WhiteBalance: on, 96, 128, 140", kMaker + 0x80C, 0x0260808C},
        {"color-f7", "AutoFunctionInq: block layout, switch, both blocks", kMaker + 0x540, 0xB0400000},
        {"color-f7", "MemoryBlockLength: 4096 bytes", kMaker + 0x550, 1024},
        {"color-f7", "ExposureAutoMaxInq: absolute, readout, manual, 1..4095", kMaker + 0x574, 0xC9001FFF},

        {"yuv-fixed", "V_FORMAT_INQ: formats 0, 1, 2", kBase + 0x100, 0xE0000000},
        {"yuv-fixed", "V_MODE_INQ_0: modes 1, 3, 4, 5", kBase + 0x180, 0x5C000000},
        {"yuv-fixed", "V_MODE_INQ_1: modes 0, 2", kBase + 0x184, 0xA0000000},
        {"yuv-fixed", "V_MODE_INQ_2: mode 2", kBase + 0x188, 0x20000000},
        {"yuv-fixed", "V_RATE_INQ_2_2: 7.5, 15, 30 fps", kBase + 0x200 + 4 * 18, 0x38000000},
        {"yuv-fixed", "FEATURE_HI_INQ", kBase + 0x404, 0x9D880000},
        {"yuv-fixed", "WHITE_BALANCE: on, U/B 512, V/R 512", kBase + 0x80C, 0x82200200},
        {"yuv-fixed", "FirmwareVersion", kMaker + 0x014, 2905},
        {"yuv-fixed", "CapabilityFlags: control 0x038, packed auto functions, software trigger",
         kMaker + 0x400, 0x19},

        {"bin-f7", "V_MODE_INQ_7: modes 0, 1, 2", kBase + 0x19C, 0xE0000000},
        {"bin-f7", "F7_2 MAX_IMAGE_SIZE_INQ", kBase + 0x2200, 400u << 16 | 300},
        {"bin-f7", "FirmwareVersion", kMaker + 0x014, 10216},
        {"bin-f7", "CapabilityFlags: control 0x03C", kMaker + 0x400, 0x2},
    };
    // A fresh camera for each case keeps one case's state out of the next, at the cost of
    // reloading the profile every time.
    for (const Case& c : cases) {
        sim::Camera camera(sim::LoadProfile(c.profile));
        EXPECT_EQ(Read(camera, c.address), c.value) << c.profile << " " << c.what;
    }
}

TEST(BuiltinProfiles, AbsentPartsAnswerAsARealCameraWould) {
    sim::Camera mono(sim::LoadProfile("mono-fixed"));
    uint32_t value = 0;
    // An address with no block behind it fails the read.
    EXPECT_EQ(TryRead(mono, kMaker + 0x014, value), STATUS_INVALID_ADDRESS) << "no maker's block";
    // Command registers the profile does not name still exist. The same address is read untouched
    // first, then written and read back, so this order matters.
    EXPECT_EQ(Read(mono, kBase + 0x60C + 0x10), 0u) << "unnamed registers read 0";
    ASSERT_EQ(Write(mono, kBase + 0x61C, 0x12345678), STATUS_SUCCESS);
    EXPECT_EQ(Read(mono, kBase + 0x61C), 0x12345678u) << "and keep what is written";

    sim::Camera colour(sim::LoadProfile("color-f7"));
    // For color-f7 the pointer to Format_7 mode 1 reads 0, and the address where such a block
    // would sit is unmapped, unlike the unnamed command registers above.
    EXPECT_EQ(Read(colour, kBase + 0x2E4), 0u) << "no Format_7 mode 1";
    EXPECT_EQ(TryRead(colour, kBase + 0x2100, value), STATUS_INVALID_ADDRESS) << "nor its block";
    sim::Camera bin(sim::LoadProfile("bin-f7"));
    // A maker block without a colour matrix still answers that pointer, with 0.
    EXPECT_EQ(Read(bin, kMaker + 0x570), 0u) << "no colour matrix: a zero pointer";
}

TEST(BuiltinProfiles, FrameIntervalInquiryFollowsTheirModel) {
    // bin-f7 reports frames per second: Mono8 1600x1200 in packets of 8192 bytes takes 235 cycles.
    sim::Camera bin(sim::LoadProfile("bin-f7"));
    // 1600 x 1200 = 1920000 bytes, and / 8192 = 234.375, rounded up to 235 cycles of 125 µs, about
    // 34 fps. The mode block is read at kBase + 0x2000, as in color-f7.
    EXPECT_FLOAT_EQ(ReadSingle(bin, kBase + 0x2000 + 0x050), float(1.0 / (235 * 125e-6)));
    // color-f7 reports seconds: 1228800 bytes in packets of 8192 take 150 cycles.
    sim::Camera colour(sim::LoadProfile("color-f7"));
    // 1228800 / 8192 is exactly 150 cycles, or 0.01875 s, with no factor applied.
    EXPECT_FLOAT_EQ(ReadSingle(colour, kColorF7Mode0 + 0x050), float(150 * 125e-6));
}

TEST(BuiltinProfiles, ListTheirRegistersByNameAsTheBusReadsThem) {
    sim::Camera camera(sim::LoadProfile("color-f7"));
    // Injects a read fault on V_FORMAT_INQ with the default status. The listing must still include
    // that register, carrying the failing status.
    camera.FailRegister(kBase + 0x100, sim::RegisterAccess::Read);
    std::vector<sim::RegisterReading> registers = camera.ReadRegisters();
    ASSERT_FALSE(registers.empty());
    // Strictly increasing addresses mean the list is sorted and names no address twice.
    for (size_t i = 1; i < registers.size(); ++i)
        EXPECT_LT(registers[i - 1].address, registers[i].address) << registers[i].name;
    // A name not in the list yields a default RegisterReading, so the expectations below fail
    // instead of dereferencing end().
    auto find = [&](const std::string& name) {
        auto it = std::find_if(registers.begin(), registers.end(), [&](auto& r) { return r.name == name; });
        return it == registers.end() ? sim::RegisterReading{} : *it;
    };
    EXPECT_EQ(find("V_FORMAT_INQ").status, STATUS_DEVICE_DATA_ERROR);
    EXPECT_EQ(find("F7_0.MAX_IMAGE_SIZE_INQ").address, kColorF7Mode0);
    EXPECT_EQ(find("F7_0.MAX_IMAGE_SIZE_INQ").value, 1280u << 16 | 960);
    EXPECT_EQ(find("SHUTTER").address, kBase + 0x81C);
    EXPECT_EQ(find("FirmwareVersion").value, 3120u);
    // The matrix entry is signed, so -20 compares as its two's-complement quadlet.
    EXPECT_EQ(find("ColorMatrix.1").value, uint32_t(-20));
}

} // namespace
