// The maker's block beyond its inquiry words, and registers whose reads or writes fail where the
// profile or a test says.
#include <gtest/gtest.h>

#include "tests/sim/camera_bus.h"

namespace {

using namespace simtest;

// Exercises color-f7's maker block through its pointer registers, its camera memory window, and
// register faults. Pointed reads a pointer register, and its result is used as the base address
// for each part's offsets. Faults come from two sources: the profile's faults section, which lasts
// as long as the camera, and FailRegister, whose faults ClearRegisterFaults removes.
constexpr uint32_t kInitialize = kBase + 0x000;

TEST(MakerBlock, PartsAnswerThroughTheirPointers) {
    sim::Camera camera(sim::LoadProfile("color-f7"));

    // Auto-function parameters: minimum, maximum, and a current value clamped to them.
    const uint32_t second = Pointed(camera, kMaker + 0x548);
    // The minimum is 1 and the maximum 4095. The write of 9000 is accepted on the bus but stored
    // as the maximum.
    EXPECT_EQ(Read(camera, second + 0), 1u);
    EXPECT_EQ(Read(camera, second + 4), 4095u);
    ASSERT_EQ(Write(camera, second + 8, 9000), STATUS_SUCCESS);
    EXPECT_EQ(Read(camera, second + 8), 4095u);
    ASSERT_EQ(Write(camera, kMaker + 0x840, 0xFFFFFFFF), STATUS_SUCCESS);
    EXPECT_EQ(Read(camera, kMaker + 0x840), 0x60E00000u) << "enable, first switch and level only";

    // The description, as text quadlets ending in a zero byte.
    const uint32_t text = Pointed(camera, kMaker + 0x554);
    // The length register counts quadlets, so the buffer is four times it. The zero in its last
    // byte ends the C string, which must equal the profile's description.
    const uint32_t quadlets = Read(camera, kMaker + 0x558);
    std::vector<uint8_t> bytes(4 * quadlets);
    ASSERT_EQ(camera.ReadAsync(text, bytes.data(), bytes.size()), STATUS_SUCCESS);
    EXPECT_EQ(bytes.back(), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), *camera.Profile().maker->description);

    // The colour matrix: signed, writable, and back to the profile's after a reset.
    const uint32_t matrix = Pointed(camera, kMaker + 0x570);
    EXPECT_EQ(int32_t(Read(camera, matrix + 4)), -20);
    ASSERT_EQ(Write(camera, matrix + 4, uint32_t(-64)), STATUS_SUCCESS);
    EXPECT_EQ(int32_t(Read(camera, matrix + 4)), -64);
    // Writing the top bit of INITIALIZE restores the profile's matrix and discards the earlier
    // -64.
    ASSERT_EQ(Write(camera, kInitialize, 0x80000000), STATUS_SUCCESS);
    EXPECT_EQ(int32_t(Read(camera, matrix + 4)), -20);

    // The exposure auto maximum, an IIDC-style feature with absolute control, in seconds.
    const uint32_t absolute = Pointed(camera, kMaker + 0x774);
    // Offset 4 of the absolute block reads 1.0 s, and offset 8 takes a value. Writing 0.5 moves
    // the raw value in the control register's low 12 bits to 2048, within its 1..4095 range.
    EXPECT_FLOAT_EQ(ReadSingle(camera, absolute + 4), 1.0f);
    ASSERT_EQ(WriteSingle(camera, absolute + 8, 0.5f), STATUS_SUCCESS);
    EXPECT_EQ(Read(camera, kMaker + 0x874) & 0xFFF, 2048u);
}

TEST(MakerBlock, CameraMemoryTakesAnyBytesInsideItsWindow) {
    sim::Camera camera(sim::LoadProfile("color-f7"));
    const uint32_t memory = Pointed(camera, kMaker + 0x54C);
    // The length is in quadlets. The 3-byte write at offset 5 is unaligned and still accepted, and
    // the bytes on either side keep the window's prior content.
    const uint32_t length = 4 * Read(camera, kMaker + 0x550);
    uint8_t bytes[8] = {1, 2, 3};
    EXPECT_EQ(camera.WriteAsync(memory + 5, bytes, 3), STATUS_SUCCESS);
    EXPECT_EQ(camera.PeekMemory(memory + 4, 5), (std::vector<uint8_t>{0x02, 1, 2, 3, 0x03}));
    // A 4-byte read ending exactly at the window's end passes, but 8 bytes from the same start
    // would cross it.
    EXPECT_EQ(camera.ReadAsync(memory + length - 4, bytes, 4), STATUS_SUCCESS);
    EXPECT_EQ(camera.ReadAsync(memory + length - 4, bytes, 8), STATUS_INVALID_ADDRESS) << "runs past the end";
    // Only the one accepted write counts. Reads and PeekMemory leave the count unchanged.
    EXPECT_EQ(camera.MemoryWrites(), 1u);
}

TEST(RegisterFaults, FailWhereTheProfileSays) {
    // Setting firmware_version and mode 5 to "fail" makes reads of those registers fail with
    // STATUS_DEVICE_DATA_ERROR, while writes still succeed. Mode 6 with [4] stays normal. A fault
    // may name a register by name or by absolute address.
    sim::Camera camera(ProfileFrom(TestProfile(R"(
        "firmware_version":"fail", "maker":{},
        "fixed_formats":{"0":{"modes":{"5":"fail","6":[4]}}},
        "format7":{"modes":{"0":{"max_image_size":[64,48],"unit_size":[8,8],"color_codings":["Raw8"],
                                 "color_filter":"fail","packet":{"unit":8,"max":512}}}},
        "faults":{"registers":[
            {"register":"CUR_V_MODE","access":"write","status":"STATUS_IO_TIMEOUT"},
            {"register":"0xF0F00614","access":"both","status":"0xC0000185"}]})")));
    struct Case {
        const char* what;
        uint32_t address;
        NTSTATUS read;
        NTSTATUS write;
    } cases[] = {
        {"FirmwareVersion", kMaker + 0x014, STATUS_DEVICE_DATA_ERROR, STATUS_SUCCESS},
        {"V_RATE_INQ_0_5", kBase + 0x214, STATUS_DEVICE_DATA_ERROR, STATUS_SUCCESS},
        {"V_RATE_INQ_0_6", kBase + 0x218, STATUS_SUCCESS, STATUS_SUCCESS},
        {"F7_0.COLOR_FILTER_ID", kBase + 0x2058, STATUS_DEVICE_DATA_ERROR, STATUS_SUCCESS},
        {"CUR_V_MODE", kBase + 0x604, STATUS_SUCCESS, STATUS_IO_TIMEOUT},
        {"ISO_EN", kBase + 0x614, NtStatus(0xC0000185), NtStatus(0xC0000185)},
    };
    // Every register gets the same write of 0x80000000, and read-only inquiry registers accept it
    // too.
    for (const Case& c : cases) {
        uint32_t value = 0;
        EXPECT_EQ(TryRead(camera, c.address, value), c.read) << c.what;
        EXPECT_EQ(Write(camera, c.address, 0x80000000), c.write) << c.what;
    }
    // PeekRegister shows CUR_V_MODE still at 5 << 29 after the timed-out write.
    EXPECT_EQ(camera.PeekRegister(kBase + 0x604), 5u << 29) << "a failed write changes nothing";
    uint8_t block[16];
    // 16 bytes from 0x608 cover 0x608 to 0x617, which includes ISO_EN at 0x614, so the whole block
    // read reports that register's status.
    EXPECT_EQ(camera.ReadAsync(kBase + 0x608, block, 16), NtStatus(0xC0000185))
        << "a block read over a failing register";
}

TEST(RegisterFaults, InjectedByTestsUntilCleared) {
    // A profile fault with no access or status makes reads fail with STATUS_DEVICE_DATA_ERROR, as
    // the last check shows.
    sim::Camera camera(ProfileFrom(TestProfile(R"("faults":{"registers":[{"register":"ISO_EN"}]})")));
    uint32_t value = 0;
    // A test fault can cover reads only with a chosen status, or writes only with the default
    // status.
    camera.FailRegister(kBase + 0x100, sim::RegisterAccess::Read, STATUS_IO_TIMEOUT);
    camera.FailRegister(kBase + 0x600, sim::RegisterAccess::Write);
    EXPECT_EQ(TryRead(camera, kBase + 0x100, value), STATUS_IO_TIMEOUT);
    EXPECT_EQ(Write(camera, kBase + 0x100, 0), STATUS_SUCCESS) << "reads only";
    EXPECT_EQ(Write(camera, kBase + 0x600, 0), STATUS_DEVICE_DATA_ERROR) << "the default status";
    // Clearing removes only the faults added by FailRegister.
    camera.ClearRegisterFaults();
    EXPECT_EQ(TryRead(camera, kBase + 0x100, value), STATUS_SUCCESS);
    EXPECT_EQ(Write(camera, kBase + 0x600, 0), STATUS_SUCCESS);
    EXPECT_EQ(TryRead(camera, kBase + 0x614, value), STATUS_DEVICE_DATA_ERROR) << "the profile's fault stays";
}

} // namespace
