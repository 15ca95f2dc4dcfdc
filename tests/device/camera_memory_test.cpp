// The camera memory block over the simulated camera's memory window.
#include <gtest/gtest.h>

#include <fstream>

#include "driver_src/device/camera_memory.h"
#include "tests/kit/camera_rig.h"

namespace {

// Each test gets a rig prepared as start-up would leave it, a block laid over the profile's memory
// window, and an empty bus log, so traffic assertions see only the requests the test body itself
// causes.
class CameraMemory : public ::testing::Test {
protected:
    void SetUp() override {
        rig.PrepareAsStartupWould();
        // A copy of the profile's window, so that expected positions and peeks can be written
        // relative to window.address.
        window = *rig.Camera().Profile().maker->memoryBlock;
        InitializeCameraMemoryBlock(&block, rig.Extension(), window.address, window.length);
        // Initialising the block may touch the bus, so the log is cleared after it and not before.
        rig.Bus().ClearLog();
    }

    // (function, bytes) of every request the bus saw.
    std::vector<std::pair<ULONG, ULONG>> Traffic() {
        // The pairs keep the log's order, so comparing against a case table checks the order of
        // writes and read-backs, not just their count.
        std::vector<std::pair<ULONG, ULONG>> traffic;
        for (const auto& record : rig.Bus().Log())
            traffic.emplace_back(record.function, record.bytes);
        return traffic;
    }

    kit::CameraRig rig;
    sim::MemoryBlockProfile window{};
    CameraMemoryBlock block{};
    // block is zero-initialised, so Operations is null until SetUp has run
    // InitializeCameraMemoryBlock; ops() must not be called earlier.
    const CameraMemoryOperations& ops() { return *block.Operations; }
};

constexpr ULONG R = REQUEST_ASYNC_READ;
constexpr ULONG W = REQUEST_ASYNC_WRITE;

// Six bytes need two quadlets: the write rounds 6 up to 8, so the position moves by 8 and camera
// bytes 7 and 8 read 0. Reading 6 bytes back also advances by 8.
TEST_F(CameraMemory, ShortWriteIsPaddedWithZerosToAWholeQuadlet) {
    const UCHAR data[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(ops().Write(&block, data, 6), STATUS_SUCCESS);
    EXPECT_EQ(block.Position, window.address + 8);
    EXPECT_EQ(rig.Camera().PeekMemory(window.address, 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0, 0}));

    UCHAR readBack[6] = {};
    ASSERT_EQ(ops().Rewind(&block), STATUS_SUCCESS);
    ASSERT_EQ(ops().Read(&block, readBack, 6), STATUS_SUCCESS);
    EXPECT_EQ(std::vector<UCHAR>(readBack, readBack + 6), std::vector<UCHAR>(data, data + 6));
    EXPECT_EQ(block.Position, window.address + 8);
}

// Each chunk of at most 256 bytes is written and then read back once: 600 = 256 + 256 + 88 gives
// three pairs, 512 gives exactly two, and 0 sends nothing. The pattern i * 7, truncated to a byte,
// makes a misplaced chunk show up.
TEST_F(CameraMemory, VerifiedWritesGoInChunksOf256BytesEachReadBackOnce) {
    struct Case {
        ULONG length;
        std::vector<std::pair<ULONG, ULONG>> traffic;
    } cases[] = {
        {600, {{W, 256}, {R, 256}, {W, 256}, {R, 256}, {W, 88}, {R, 88}}},
        {512, {{W, 256}, {R, 256}, {W, 256}, {R, 256}}}, // no empty last chunk
        {0, {}},
    };
    std::vector<UCHAR> data(600);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = UCHAR(i * 7);
    for (const Case& c : cases) {
        rig.Bus().ClearLog();
        // Rewinding before each case makes every write start at window.address, which is where
        // PeekMemory compares.
        ops().Rewind(&block);
        EXPECT_EQ(ops().Write(&block, data.data(), c.length), STATUS_SUCCESS) << c.length;
        EXPECT_EQ(Traffic(), c.traffic) << c.length;
        EXPECT_EQ(rig.Camera().PeekMemory(window.address, c.length),
                  std::vector<uint8_t>(data.begin(), data.begin() + c.length));
    }
}

// Every read-back disagrees, so each of the five attempts costs one write and one read of 256
// bytes before the block gives up with STATUS_HARDWARE_MEMORY_ERROR.
TEST_F(CameraMemory, MemoryThatStoresWronglyFailsAfterFiveAttempts) {
    rig.Camera().SetMemoryFault(sim::MemoryFault::StoreWrongly);
    std::vector<UCHAR> data(256, 0xAB);
    EXPECT_EQ(ops().Write(&block, data.data(), 256), STATUS_HARDWARE_MEMORY_ERROR);
    EXPECT_EQ(kit::RequestsOf(rig.Bus(), W).size(), 5u);
    EXPECT_EQ(kit::RequestsOf(rig.Bus(), R).size(), 5u);
    EXPECT_EQ(block.Position, window.address + 256) << "the position advances even on failure";
}

// Called directly, VerifiedWrite does not pad: an address 2 bytes off a quadlet and a length of 6
// are both refused before any request is sent.
TEST_F(CameraMemory, MisalignedVerifiedWriteSendsNothing) {
    UCHAR data[8] = {};
    EXPECT_EQ(VerifiedWrite(rig.Extension(), window.address + 2, data, 8), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(VerifiedWrite(rig.Extension(), window.address, data, 6), STATUS_INVALID_PARAMETER);
    EXPECT_TRUE(rig.Bus().Log().empty());
}

// Skip moves in whole quadlets, so 5 becomes 8. From End - 4, a skip of 5 (8 bytes) does not fit:
// it fails but still leaves the position clamped at End. A skip of 0xFFFFFFFF must not wrap back
// into the window.
TEST_F(CameraMemory, SkipClampsAtTheEnd) {
    ASSERT_EQ(ops().Skip(&block, 5), STATUS_SUCCESS);
    EXPECT_EQ(block.Position, window.address + 8);
    block.Position = block.End - 4;
    EXPECT_EQ(ops().Skip(&block, 5), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(block.Position, block.End);
    EXPECT_EQ(ops().Skip(&block, 0xFFFFFFFF), STATUS_INSUFFICIENT_RESOURCES) << "no wrap-around";
    EXPECT_EQ(block.Position, block.End);
    EXPECT_EQ(ops().Size(&block), window.length);
}

// Unlike Skip, a refused Write leaves the position where it was (End - 4). A length of 0xFFFFFFFF
// is refused as well rather than wrapping past the check.
TEST_F(CameraMemory, WritePastTheEndIsRefusedWithoutTraffic) {
    block.Position = block.End - 4;
    UCHAR data[6] = {};
    EXPECT_EQ(ops().Write(&block, data, 6), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(ops().Write(&block, data, 0xFFFFFFFF), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(block.Position, block.End - 4);
    EXPECT_TRUE(rig.Bus().Log().empty());
}

// 0xFFFFFF00 + 0x1000 does not fit in 32 bits; End > Start shows the end is kept as 0x100000F00
// rather than wrapping to 0xF00.
TEST_F(CameraMemory, WindowAtTheTopOfTheAddressSpaceDoesNotWrap) {
    CameraMemoryBlock top{};
    InitializeCameraMemoryBlock(&top, rig.Extension(), 0xFFFFFF00, 0x1000);
    EXPECT_GT(top.End, top.Start);
    UCHAR data[4] = {};
    top.Position = top.End;
    EXPECT_EQ(top.Operations->Write(&top, data, 4), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_TRUE(rig.Bus().Log().empty());
}

// A camera whose memory ends exactly at the top of the 32-bit address space.
TEST(CameraMemoryAtTheTop, WindowEndingAtTheTopKeepsItsLastQuadlet) {
    // The profile file gives a 4096-byte window at 0xFFFFF000, so its last quadlet is 0xFFFFFFFC
    // and its end lies one past the 32-bit space.
    const std::string path = ::testing::TempDir() + "memory-at-the-top.json";
    std::ofstream(path) << R"({"name":"top","vendor_id":1,"chip_id_hi":1,"chip_id_lo":1,)"
                           R"("maker":{"memory_block":{"address":"0xFFFFF000","length":4096}}})";
    kit::CameraRig rig(path);
    rig.PrepareAsStartupWould();
    CameraMemoryBlock block{};
    InitializeCameraMemoryBlock(&block, rig.Extension(), 0xFFFFF000, 0x1000);
    const CameraMemoryOperations& ops = *block.Operations;
    EXPECT_EQ(ops.Size(&block), 0x1000u);

    const UCHAR last[4] = {0xA1, 0xB2, 0xC3, 0xD4};
    // 0x1000 - 4 places the position at 0xFFFFFFFC, the last quadlet of the window.
    ASSERT_EQ(ops.Skip(&block, 0x1000 - 4), STATUS_SUCCESS);
    EXPECT_EQ(ops.Write(&block, last, 4), STATUS_SUCCESS);
    EXPECT_EQ(block.Position, 0x100000000ULL) << "the position reaches the end without wrapping to 0";
    EXPECT_EQ(rig.Camera().PeekMemory(0xFFFFFFFC, 4), (std::vector<uint8_t>{0xA1, 0xB2, 0xC3, 0xD4}));
    UCHAR readBack[4] = {};
    ASSERT_EQ(ops.Rewind(&block), STATUS_SUCCESS);
    ASSERT_EQ(ops.Skip(&block, 0x1000 - 4), STATUS_SUCCESS);
    EXPECT_EQ(ops.Read(&block, readBack, 4), STATUS_SUCCESS);
    EXPECT_EQ(std::vector<UCHAR>(readBack, readBack + 4), std::vector<UCHAR>(last, last + 4));

    rig.Bus().ClearLog();
    // At End nothing is sent: a write is refused for lack of room, and a read, even one of zero
    // bytes, is refused as invalid.
    EXPECT_EQ(ops.Write(&block, last, 4), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(ops.Read(&block, readBack, 4), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(ops.Read(&block, readBack, 0), STATUS_INVALID_PARAMETER) << "nothing lies past the top";
    EXPECT_TRUE(rig.Bus().Log().empty());
}

// Each FailNthAllocation(1) is armed just before the call it targets. Both calls fail before
// moving the position or sending a request.
TEST_F(CameraMemory, MissingBounceBufferLeavesPositionAndBusAlone) {
    UCHAR data[6] = {};
    pool::FailNthAllocation(1);
    EXPECT_EQ(ops().Read(&block, data, 6), STATUS_INSUFFICIENT_RESOURCES);
    pool::FailNthAllocation(1);
    EXPECT_EQ(ops().Write(&block, data, 6), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(block.Position, window.address);
    EXPECT_TRUE(rig.Bus().Log().empty());
}

} // namespace
