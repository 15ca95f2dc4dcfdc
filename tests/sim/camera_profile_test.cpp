// Camera profiles and the configuration ROM the simulated camera builds from them, read the way
// the bus reads it.
#include <gtest/gtest.h>

#include "platform/bus1394/config_rom_reader.h"
#include "sim/camera.h"

namespace {

// Checks profile parsing and the camera's address space as the bus sees them. Each built-in
// profile's configuration ROM, read through the platform reader, must carry the profile's
// identity, names and command register base. The maker family's pointer registers must match its
// memory block. Malformed profiles must throw ProfileError naming the file and the field path. The
// register space must refuse misaligned, partial, ROM-writing and out-of-window accesses, while
// camera memory takes any bytes.
TEST(BuiltinProfiles, DescribeTheirCamerasInTheConfigurationRom) {
    // Iterating every built-in name means a new profile is checked without a new case.
    for (const std::string& name : sim::BuiltinProfileNames()) {
        sim::Camera camera(sim::LoadProfile(name));
        const sim::CameraProfile& profile = camera.Profile();
        bus1394::ConfigRomImage rom;
        ASSERT_EQ(bus1394::ReadConfigRom(camera, rom), STATUS_SUCCESS) << name;
        EXPECT_EQ(rom.busInfo[1], 0x31333934u) << name;
        // busInfo[3] packs the vendor ID above the 8-bit chipIdHi, and busInfo[4] holds chipIdLo
        // whole.
        EXPECT_EQ(rom.busInfo[3], profile.vendorId << 8 | profile.chipIdHi);
        EXPECT_EQ(rom.busInfo[4], profile.chipIdLo);
        EXPECT_EQ(bus1394::TextOfLeaf(rom.vendorLeaf), profile.vendorName);
        EXPECT_EQ(bus1394::TextOfLeaf(rom.modelLeaf), profile.modelName);
        // The unit dependent directory's 0x40 entry designates the command registers.
        auto offset = bus1394::DirectoryEntry(rom.unitDependentDirectory, 0x40);
        ASSERT_TRUE(offset.has_value()) << name;
        // The entry is a quadlet offset from 0xF0000000, so four times it plus that base must give
        // the byte address of the command registers.
        EXPECT_EQ(0xF0000000u + 4 * *offset, profile.commandRegsBase);
    }
}

TEST(BuiltinProfiles, MakerFamilyHasItsRegisterBlockAndMemory) {
    sim::Camera colour(sim::LoadProfile("color-f7"));
    EXPECT_EQ(colour.Profile().chipIdHi, 0x11);
    // Pointer values are quadlet offsets, so shifting left by 2 and setting the 0xF0000000 base
    // gives the block's byte address. The length register likewise counts quadlets.
    EXPECT_EQ(colour.PeekRegister(0xF1F0054C) << 2 | 0xF0000000,
              colour.Profile().maker->memoryBlock->address);
    EXPECT_EQ(colour.PeekRegister(0xF1F00550) * 4, colour.Profile().maker->memoryBlock->length);

    sim::Camera mono(sim::LoadProfile("mono-fixed"));
    uint8_t quadlet[4];
    // Without a maker block, the FirmwareVersion address is unmapped.
    EXPECT_EQ(mono.ReadAsync(0xF1F00014, quadlet, 4), STATUS_INVALID_ADDRESS) << "no maker block";
}

TEST(ProfileErrors, NameTheFileAndTheField) {
    // The object is left open, so every case appends its own keys and the final brace.
    const std::string valid = R"({"name":"x","vendor_id":"0x1234","chip_id_hi":17,"chip_id_lo":"7")";
    // A Format_7 mode with `extra` keys, on an S400 camera.
    auto f7 = [&](const std::string& extra, const std::string& packet = R"({"unit":8,"max":4096})") {
        // The extra keys land inside the mode after packet, and the four closing braces end the
        // mode, modes, format7 and the root. With no speed key the camera is taken as S400, so a
        // packet maximum of 8192 is refused while 4096 parses.
        return valid +
               R"(,"format7":{"modes":{"0":{"max_image_size":[640,480],"unit_size":[8,8],)"
               R"("color_codings":["Mono8"],"packet":)" +
               packet + extra + "}}}}";
    };
    // Also left open. Its one case supplies the content string and closes memory_block, maker and
    // the root.
    const std::string maker = R"("maker":{"memory_block":{"address":"0xF1F10000","length":64,"content":)";
    // expected is a substring of the message, not the whole message, so the wording after it may
    // change.
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"{", "not valid JSON"},
        {"[]", "expected a JSON object"},
        {R"({"vendor_id":1,"chip_id_hi":1,"chip_id_lo":1})", "field 'name': missing"},
        {valid + R"(,"colour":1})", "field 'colour': unknown key"},
        {R"({"name":"x","vendor_id":"0x1000000","chip_id_hi":1,"chip_id_lo":1})",
         "field 'vendor_id': value out of range"},
        {R"({"name":"x","vendor_id":1,"chip_id_hi":"lots","chip_id_lo":1})",
         "field 'chip_id_hi': 'lots' is not a number"},
        {R"({"name":"x","vendor_id":1,"chip_id_hi":-1,"chip_id_lo":1})",
         "field 'chip_id_hi': expected a non-negative number"},
        {valid + R"(,"speed":"S1600"})", "field 'speed'"},
        {valid + ",\"model_name\":\"" + std::string(256, 'M') + "\"}", "field 'model_name': longer than"},
        {valid + R"(,"command_regs_base":"0xF1EFF000","maker":{}})", "field 'command_regs_base'"},
        {valid + R"(,"registers":{"0x2":1}})", "field 'registers.0x2'"},
        {valid + R"(,"registers":{"0x1000":1}})", "field 'registers.0x1000'"},
        {valid + R"(,"registers":{"NO_SUCH_REGISTER":1}})", "field 'registers.NO_SUCH_REGISTER'"},
        // Features.
        {valid + R"(,"features":{"trigger":{}}})", "field 'features.trigger': the trigger is described by"},
        {valid + R"(,"features":{"brightnes":{}}})", "field 'features.brightnes': unknown feature"},
        {valid + R"(,"features":{"gain":{"max":100,"value":101}}})", "field 'features.gain.value'"},
        {valid + R"(,"features":{"gain":{"one_push":1}}})", "field 'features.gain.one_push': expected true"},
        {valid + R"(,"features":{"gain":{"abs_min":0}}})",
         "field 'features.gain.abs_min': needs \"absolute\""},
        {valid + R"(,"features":{"white_balance":{"value":7}}})", "field 'features.white_balance.value'"},
        {valid + R"(,"features":{"shutter":{"absolute":true,"map":[[1,0.1],[2,0.1]]}}})",
         "field 'features.shutter.map.1': points must increase"},
        // Video formats.
        {valid + R"(,"fixed_formats":{"0":{"modes":{"7":[4]}}}})",
         "field 'fixed_formats.0.modes.7': Format_0 has no"},
        {valid + R"(,"fixed_formats":{"0":{"modes":{"5":[8]}}}})", "field 'fixed_formats.0.modes.5.0'"},
        {valid + R"(,"fixed_formats":{"2":{"modes":{"2":[4]}}}})",
         "field 'fixed_formats.2.modes.2': at 30 fps"},
        {f7("", R"({"unit":6,"max":4092})"),
         "field 'format7.modes.0.packet.unit': packets carry whole quadlets"},
        {f7("", R"({"unit":8,"max":8192})"), "field 'format7.modes.0.packet.max': exceeds what S400 carries"},
        {valid + R"(,"format7":{"modes":{"0":{"max_image_size":[642,480],"unit_size":[8,8],)"
                 R"("color_codings":["Mono8"],"packet":{"unit":8,"max":4096}}}}})",
         "field 'format7.modes.0.max_image_size': must be a multiple"},
        {f7(R"(,"color_filter":"RGBG")"), "field 'format7.modes.0.color_filter'"},
        {f7(R"(,"color_codings":["Mono9"])"),
         "field 'format7.modes.0.color_codings.0': unknown colour coding"},
        {f7(R"(,"frame_interval":{"kind":"zero","factor":2})"),
         "field 'format7.modes.0.frame_interval.factor'"},
        {f7(R"(,"error_flag_2":[[0,9000]])"), "field 'format7.modes.0.error_flag_2': leaves no packet size"},
        {f7(R"(,"overrides":[{"when":{"depth":8}}])"),
         "field 'format7.modes.0.overrides.0.when.depth': unknown key"},
        // Trigger, maker, faults, scene.
        {valid + R"(,"trigger":{"modes":[5]}})", "field 'trigger.modes.0'"},
        {valid + R"(,"firmware_version":3120})", "field 'firmware_version': the firmware version lives in"},
        {valid + R"(,"maker":{},"maker_block":{}})", "field 'maker_block'"},
        {valid + "," + maker + R"("01 0"}}})", "field 'maker.memory_block.content': bad hex"},
        {valid + R"(,"maker_block":{"memory_block":{"address":"0xF1F10000","length":6}}})",
         "field 'maker_block.memory_block.length'"},
        {valid + R"(,"maker_block":{"memory_block":{"address":"0xFFFFFFF0","length":64}}})",
         "field 'maker_block.memory_block.address'"},
        {valid + R"(,"maker":{"memory_block":{"address":"0xF1F00800","length":64}}})",
         "field 'maker.memory_block.address': its registers would overlap"},
        {valid + R"(,"faults":{"registers":[{"register":"NO_SUCH"}]}})",
         "field 'faults.registers.0.register'"},
        {valid + R"(,"faults":{"registers":[{"register":"V_FORMAT_INQ","status":"STATUS_SUCCESS"}]}})",
         "field 'faults.registers.0.status'"},
        {valid + R"(,"scene":{"stuck_pixels":[[640,0]]}})", "field 'scene.stuck_pixels.0': lies off"},
    };
    // The base profile, once closed, must parse, so each failure below comes from its own
    // addition.
    EXPECT_NO_THROW(sim::ParseProfile(valid + "}", "valid.json"));
    for (const Case& c : cases) {
        // Any exception other than ProfileError escapes and fails the test, and a profile that is
        // accepted is reported with its text.
        try {
            sim::ParseProfile(c.text, "broken.json");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const sim::ProfileError& error) {
            std::string message = error.what();
            // The file name passed to ParseProfile must appear in the message.
            EXPECT_NE(message.find("camera profile broken.json"), std::string::npos) << message;
            EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        }
    }
    // LoadProfile must throw the same exception for a path that does not exist.
    EXPECT_THROW(sim::LoadProfile("/no/such/profile.json"), sim::ProfileError);
}

TEST(CameraRegisterSpace, RefusesUnalignedRegisterAccessAndRomWrites) {
    sim::Camera camera(sim::LoadProfile("color-f7"));
    uint8_t bytes[8] = {};
    // Register reads must start on a quadlet boundary and cover whole quadlets, and the
    // configuration ROM refuses writes. An 8-byte read from 0xF0F00FFC would cross the end of the
    // register window. The address 0xF1F10001 falls in camera memory, which has no such rules.
    EXPECT_EQ(camera.ReadAsync(0xF0F00002, bytes, 4), STATUS_INVALID_ADDRESS);
    EXPECT_EQ(camera.ReadAsync(0xF0F00000, bytes, 3), STATUS_INVALID_ADDRESS);
    EXPECT_EQ(camera.WriteAsync(0xF0000400, bytes, 4), STATUS_INVALID_ADDRESS);
    EXPECT_EQ(camera.ReadAsync(0xF0F00FFC, bytes, 8), STATUS_INVALID_ADDRESS) << "runs off the window";
    EXPECT_EQ(camera.ReadAsync(0xF1F10001, bytes, 3), STATUS_SUCCESS) << "memory takes any bytes";
}

} // namespace
