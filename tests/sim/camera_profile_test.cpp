// Camera profiles and the configuration ROM the simulated camera builds from them, read the way
// the bus reads it.
#include <gtest/gtest.h>

#include "platform/bus1394/config_rom_reader.h"
#include "sim/camera.h"

namespace {

TEST(BuiltinProfiles, DescribeTheirCamerasInTheConfigurationRom) {
    for (const std::string& name : sim::BuiltinProfileNames()) {
        sim::Camera camera(sim::LoadProfile(name));
        const sim::CameraProfile& profile = camera.Profile();
        bus1394::ConfigRomImage rom;
        ASSERT_EQ(bus1394::ReadConfigRom(camera, rom), STATUS_SUCCESS) << name;
        EXPECT_EQ(rom.busInfo[1], 0x31333934u) << name;
        EXPECT_EQ(rom.busInfo[3], profile.vendorId << 8 | profile.chipIdHi);
        EXPECT_EQ(rom.busInfo[4], profile.chipIdLo);
        EXPECT_EQ(bus1394::TextOfLeaf(rom.vendorLeaf), profile.vendorName);
        EXPECT_EQ(bus1394::TextOfLeaf(rom.modelLeaf), profile.modelName);
        // The unit dependent directory's 0x40 entry designates the command registers.
        auto offset = bus1394::DirectoryEntry(rom.unitDependentDirectory, 0x40);
        ASSERT_TRUE(offset.has_value()) << name;
        EXPECT_EQ(0xF0000000u + 4 * *offset, profile.commandRegsBase);
    }
}

TEST(BuiltinProfiles, MakerFamilyHasItsRegisterBlockAndMemory) {
    sim::Camera colour(sim::LoadProfile("color-f7"));
    EXPECT_EQ(colour.Profile().chipIdHi, 0x11);
    EXPECT_EQ(colour.PeekRegister(0xF1F0054C) << 2 | 0xF0000000, colour.Profile().maker->memoryBlock->address);
    EXPECT_EQ(colour.PeekRegister(0xF1F00550) * 4, colour.Profile().maker->memoryBlock->length);

    sim::Camera mono(sim::LoadProfile("mono-fixed"));
    uint8_t quadlet[4];
    EXPECT_EQ(mono.ReadAsync(0xF1F00014, quadlet, 4), STATUS_INVALID_ADDRESS) << "no maker block";
}

TEST(ProfileErrors, NameTheFileAndTheField) {
    const std::string valid = R"({"name":"x","vendor_id":"0x1234","chip_id_hi":17,"chip_id_lo":"7"})";
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"{", "not valid JSON"},
        {"[]", "expected a JSON object"},
        {R"({"vendor_id":1,"chip_id_hi":1,"chip_id_lo":1})", "field 'name': missing"},
        {R"({"name":"x","vendor_id":"0x1000000","chip_id_hi":1,"chip_id_lo":1})",
         "field 'vendor_id': value out of range"},
        {R"({"name":"x","vendor_id":1,"chip_id_hi":"lots","chip_id_lo":1})",
         "field 'chip_id_hi': 'lots' is not a number"},
        {R"({"name":"x","vendor_id":1,"chip_id_hi":-1,"chip_id_lo":1})",
         "field 'chip_id_hi': expected a non-negative number"},
        {R"({"name":"x","vendor_id":1,"chip_id_hi":1,"chip_id_lo":1,"speed":"S1600"})", "field 'speed'"},
        {R"({"name":"x","vendor_id":1,"chip_id_hi":1,"chip_id_lo":1,"registers":{"0x2":1}})",
         "field 'registers.0x2'"},
        {R"({"name":"x","vendor_id":1,"chip_id_hi":1,"chip_id_lo":1,"registers":{"0x1000":1}})",
         "field 'registers.0x1000'"},
        {R"({"name":"x","vendor_id":1,"chip_id_hi":1,"chip_id_lo":1,"maker_block":{"memory_block":{"address":"0xF1F10000","length":6}}})",
         "field 'maker_block.memory_block.length'"},
        {R"({"name":"x","vendor_id":1,"chip_id_hi":1,"chip_id_lo":1,"maker_block":{"memory_block":{"address":"0xFFFFFFF0","length":64}}})",
         "field 'maker_block.memory_block.address'"},
    };
    EXPECT_NO_THROW(sim::ParseProfile(valid, "valid.json"));
    for (const Case& c : cases) {
        try {
            sim::ParseProfile(c.text, "broken.json");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const sim::ProfileError& error) {
            std::string message = error.what();
            EXPECT_NE(message.find("broken.json"), std::string::npos) << message;
            EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        }
    }
    EXPECT_THROW(sim::LoadProfile("/no/such/profile.json"), sim::ProfileError);
}

TEST(CameraRegisterSpace, RefusesUnalignedRegisterAccessAndRomWrites) {
    sim::Camera camera(sim::LoadProfile("color-f7"));
    uint8_t bytes[8] = {};
    EXPECT_EQ(camera.ReadAsync(0xF0F00002, bytes, 4), STATUS_INVALID_ADDRESS);
    EXPECT_EQ(camera.ReadAsync(0xF0F00000, bytes, 3), STATUS_INVALID_ADDRESS);
    EXPECT_EQ(camera.WriteAsync(0xF0000400, bytes, 4), STATUS_INVALID_ADDRESS);
    EXPECT_EQ(camera.ReadAsync(0xF0F00FFC, bytes, 8), STATUS_INVALID_ADDRESS) << "runs off the window";
    EXPECT_EQ(camera.ReadAsync(0xF1F10001, bytes, 3), STATUS_SUCCESS) << "memory takes any bytes";
}

} // namespace
