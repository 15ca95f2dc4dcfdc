// The maker's diagnostic sets through the adapter's property requests on started cameras: the
// presence, overlay and command-base words, register lists read and written one by one and as a
// block over the bus, every list the driver must refuse without touching the bus, and the
// frame-rate list with its count query and a list that does not fit.
#include <vector>

#include "driver_src/device/register_map.h"
#include "include/zeldcam/property_ids.h"
#include "tests/controls/property_requests.h"

namespace {

using namespace controls_test;
using namespace zeldcam::ids;

// Peek reads a register straight from the simulated camera without bus traffic, so tests can call
// it between ClearTraffic and Traffic. CommandBase is the base the device extension holds.
class DebugProperties : public PropertyRequests {
protected:
    ULONG CommandBase() { return Device()->CommandRegisterBase; }
    ULONG Peek(ULONG address) { return rig->Camera().PeekRegister(address); }

    // A register list read: the address behind the KSPROPERTY, `dataSize` bytes of answer.
    Answer ReadList(ULONG id, ULONG address, std::vector<uint8_t>& data, size_t dataSize,
                    ULONG inputSize = 28) {
        // Always 28 bytes: the 24-byte KSPROPERTY header, then the address at 24. inputSize may
        // claim less, as 27 does to cut off the address.
        std::vector<uint8_t> input(28);
        PutField<ULONG>(input, 24, address);
        return Call(SRB_GET_DEVICE_PROPERTY, PROPSETID_ORVEX_DEBUG, id, data.data(), ULONG(dataSize),
                    input.data(), inputSize);
    }
    // A register list write's layout: the address, then the values.
    static std::vector<uint8_t> WriteList(ULONG address, const std::vector<ULONG>& values) {
        // n values take 28 + 4n bytes; three values make 40.
        std::vector<uint8_t> layout(28 + 4 * values.size());
        PutField<ULONG>(layout, 24, address);
        for (size_t i = 0; i < values.size(); ++i)
            PutField<ULONG>(layout, 28 + 4 * i, values[i]);
        return layout;
    }
};

// Presence reads 1 and the command base reads 0xF0F00000. Overlay takes any nonzero word as on and
// reads back as 1 or 0. Setting presence is accepted without effect, the command base cannot be
// set, and id 5 is not implemented.
TEST_F(DebugProperties, WordsAnswerPresenceOverlayAndCommandBase) {
    Start("color-f7");
    std::vector<uint8_t> word = Untouched(4);
    Answer answer = Get(PROPSETID_ORVEX_DEBUG, kDebugPresence, word, 4);
    ASSERT_EQ(answer.status, STATUS_SUCCESS);
    EXPECT_EQ(answer.returned, 4u);
    EXPECT_EQ(FieldAt<ULONG>(word, 0), 1u);
    ASSERT_EQ(Get(PROPSETID_ORVEX_DEBUG, kDebugCommandBase, word, 4).status, STATUS_SUCCESS);
    EXPECT_EQ(FieldAt<ULONG>(word, 0), 0xF0F00000u);

    for (ULONG value : {7u, 0u}) {
        PutField<ULONG>(word, 0, value);
        ASSERT_EQ(Set(PROPSETID_ORVEX_DEBUG, kDebugOverlay, word, 4).status, STATUS_SUCCESS);
        EXPECT_EQ(Device()->OverlayEnabled, value != 0);
        // 99 is written first, so a Get that wrote nothing would show.
        PutField<ULONG>(word, 0, 99);
        ASSERT_EQ(Get(PROPSETID_ORVEX_DEBUG, kDebugOverlay, word, 4).status, STATUS_SUCCESS);
        EXPECT_EQ(FieldAt<ULONG>(word, 0), value != 0 ? 1u : 0u);
    }
    EXPECT_EQ(Set(PROPSETID_ORVEX_DEBUG, kDebugPresence, word, 4).status, STATUS_SUCCESS)
        << "accepted, no effect";
    EXPECT_EQ(Set(PROPSETID_ORVEX_DEBUG, kDebugCommandBase, word, 4).status, STATUS_NOT_SUPPORTED);
    EXPECT_EQ(Get(PROPSETID_ORVEX_DEBUG, 5, word, 4).status, STATUS_NOT_IMPLEMENTED);
}

// A 3-byte buffer is one short of a word: each case gets its status, returns nothing and leaves
// the buffer untouched. Presence answers invalid parameter, while overlay and command-base reads
// answer buffer too small.
TEST_F(DebugProperties, ShortWordBuffersWriteNothing) {
    Start("mono-fixed");
    const struct {
        SRB_COMMAND command;
        ULONG id;
        NTSTATUS status;
    } cases[] = {
        {SRB_GET_DEVICE_PROPERTY, kDebugPresence, STATUS_INVALID_PARAMETER},
        {SRB_GET_DEVICE_PROPERTY, kDebugOverlay, STATUS_BUFFER_TOO_SMALL},
        {SRB_GET_DEVICE_PROPERTY, kDebugCommandBase, STATUS_BUFFER_TOO_SMALL},
        {SRB_SET_DEVICE_PROPERTY, kDebugPresence, STATUS_INVALID_PARAMETER},
        {SRB_SET_DEVICE_PROPERTY, kDebugOverlay, STATUS_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> word = Untouched(4);
        const Answer answer = Call(c.command, PROPSETID_ORVEX_DEBUG, c.id, word.data(), 3);
        EXPECT_EQ(answer.status, c.status) << c.command << " " << c.id;
        EXPECT_EQ(answer.returned, 0u);
        EXPECT_EQ(word, Untouched(4)) << c.command << " " << c.id;
    }
    // No case turned the overlay on.
    EXPECT_FALSE(Device()->OverlayEnabled);
}

// A one-quadlet list at ISO_EN is read first, then four quadlets of feature controls at base +
// 0x800, by list and by block, each matching Peek.
TEST_F(DebugProperties, RegisterListsReadThroughTheBusInHostOrder) {
    Start("color-f7");
    std::vector<uint8_t> data = Untouched(16);
    Answer answer = ReadList(kDebugRegisterList, CommandBase() + regs::ISO_EN, data, 4);
    ASSERT_EQ(answer.status, STATUS_SUCCESS);
    EXPECT_EQ(answer.returned, 4u);
    EXPECT_EQ(FieldAt<ULONG>(data, 0), Peek(CommandBase() + regs::ISO_EN));

    const ULONG features = CommandBase() + 0x800;
    for (ULONG id : {kDebugRegisterList, kDebugRegisterBlock}) {
        data = Untouched(16);
        answer = ReadList(id, features, data, 16);
        ASSERT_EQ(answer.status, STATUS_SUCCESS) << id;
        EXPECT_EQ(answer.returned, 16u) << id;
        for (ULONG i = 0; i < 4; ++i)
            EXPECT_EQ(FieldAt<ULONG>(data, 4 * i), Peek(features + 4 * i)) << id << " quadlet " << i;
    }
    // After the loop, data holds the block read, and its first quadlet is brightness's control
    // word.
    EXPECT_NE(FieldAt<ULONG>(data, 0), 0u) << "brightness is present";

    // One by one stops at the first failure with what it read; a block counts the whole buffer.
    rig->Camera().FailRegister(features + 8, sim::RegisterAccess::Read);
    // The read of features + 8, the third quadlet, fails: the list returns the 8 bytes read before
    // it, while the block reports all 16 with the error.
    answer = ReadList(kDebugRegisterList, features, data, 16);
    EXPECT_EQ(answer.status, STATUS_DEVICE_DATA_ERROR);
    EXPECT_EQ(answer.returned, 8u);
    answer = ReadList(kDebugRegisterBlock, features, data, 16);
    EXPECT_EQ(answer.status, STATUS_DEVICE_DATA_ERROR);
    EXPECT_EQ(answer.returned, 16u);
}

// Each bad case must answer invalid parameter with nothing returned and no bus request; exactly
// 0x100000 bytes passes the checks and reaches the camera.
TEST_F(DebugProperties, RegisterListReadsOutOfBoundsAreRefusedWithoutBusTraffic) {
    Start("color-f7");
    const ULONG features = CommandBase() + 0x800;
    const struct {
        const char* what;
        ULONG id, address, inputSize;
        size_t dataSize;
    } cases[] = {
        {"input without the address", kDebugRegisterList, features, 27, 4},
        {"no data", kDebugRegisterList, features, 28, 0},
        {"not whole quadlets", kDebugRegisterBlock, features, 28, 6},
        {"1 MiB + 4", kDebugRegisterBlock, features, 28, 0x100004},
        {"past the top of the address space", kDebugRegisterBlock, 0xFFFFFFF8u, 28, 12},
    };
    // One buffer serves every case and is big enough for the largest, 0x100004 bytes. In the
    // address case, 0xFFFFFFF8 + 12 runs past the 32-bit address space.
    std::vector<uint8_t> data = Untouched(0x100004);
    for (const auto& c : cases) {
        ClearTraffic();
        const Answer answer = ReadList(c.id, c.address, data, c.dataSize, c.inputSize);
        EXPECT_EQ(answer.status, STATUS_INVALID_PARAMETER) << c.what;
        EXPECT_EQ(answer.returned, 0u) << c.what;
        EXPECT_EQ(Traffic(), 0u) << c.what;
    }
    // The shared buffer's first byte was never written.
    EXPECT_EQ(data[0], kUntouched);
    ClearTraffic();
    const Answer answer = ReadList(kDebugRegisterBlock, features, data, 0x100000);
    EXPECT_NE(answer.status, STATUS_INVALID_PARAMETER) << "1 MiB is the limit";
    EXPECT_EQ(answer.returned, 0x100000u);
    EXPECT_GE(Traffic(), 1u) << "the read went to the camera";
}

// Brightness's value bits are replaced, with 21 by list and 42 by block. One value makes a 32-byte
// layout: all 32 bytes are returned, one bus request is made, and the layout's address and values
// are unchanged afterwards.
TEST_F(DebugProperties, RegisterListsWriteEachValueInTurnOrAsOneBlock) {
    Start("color-f7");
    const ULONG brightness = CommandBase() + 0x800 + regs::feature::BRIGHTNESS;
    // The control word with its low 12 bits, where the value sits, cleared.
    const ULONG control = Peek(brightness) & ~0xFFFu;
    for (ULONG id : {kDebugRegisterList, kDebugRegisterBlock}) {
        const ULONG value = id == kDebugRegisterList ? 21 : 42;
        std::vector<uint8_t> layout = WriteList(brightness, {control | value});
        const std::vector<uint8_t> sent = layout;
        ClearTraffic();
        const Answer answer = SetWithLayout(PROPSETID_ORVEX_DEBUG, id, layout, layout.size());
        ASSERT_EQ(answer.status, STATUS_SUCCESS) << id;
        EXPECT_EQ(answer.returned, 32u) << id;
        EXPECT_EQ(Peek(brightness) & 0xFFF, value) << id;
        EXPECT_EQ(Traffic(), 1u) << id;
        EXPECT_EQ(std::vector(layout.begin() + 24, layout.end()), std::vector(sent.begin() + 24, sent.end()))
            << id << ": the client's values are left as sent";
    }

    // One by one stops at the first failure: the values before it are written, none after it.
    const ULONG next = brightness + 4, third = brightness + 8;
    const ULONG thirdBefore = Peek(third);
    // Writing the second register fails: the first value (7) is written, the third is not, two
    // requests reach the bus and nothing is returned.
    rig->Camera().FailRegister(next, sim::RegisterAccess::Write);
    // The third value flips bit 0, so a write of it would show.
    std::vector<uint8_t> layout = WriteList(brightness, {control | 7, Peek(next), thirdBefore ^ 1});
    ClearTraffic();
    const Answer answer = SetWithLayout(PROPSETID_ORVEX_DEBUG, kDebugRegisterList, layout, layout.size());
    EXPECT_EQ(answer.status, STATUS_DEVICE_DATA_ERROR);
    EXPECT_EQ(answer.returned, 0u);
    EXPECT_EQ(Peek(brightness) & 0xFFF, 7u);
    EXPECT_EQ(Peek(third), thirdBefore);
    EXPECT_EQ(Traffic(), 2u);
}

// The layout is passed as both data and input. Each size mismatch must be refused before any bus
// request, and brightness stays as it was.
TEST_F(DebugProperties, RegisterListWritesBeyondTheirDataAreRefusedWithoutBusTraffic) {
    Start("color-f7");
    const ULONG brightness = CommandBase() + 0x800 + regs::feature::BRIGHTNESS;
    const ULONG before = Peek(brightness);
    std::vector<uint8_t> layout = WriteList(brightness, {before ^ 1, 0, 0});
    const struct {
        const char* what;
        ULONG inputSize;
        size_t dataSize;
    } cases[] = {
        {"more values than the data holds", 40, 36},
        {"no value", 28, 40},
        {"not whole quadlets", 34, 40},
        {"more than 1 MiB", 0x100004, 40},
    };
    for (const auto& c : cases) {
        ClearTraffic();
        const Answer answer = Call(SRB_SET_DEVICE_PROPERTY, PROPSETID_ORVEX_DEBUG, kDebugRegisterBlock,
                                   layout.data(), ULONG(c.dataSize), layout.data(), c.inputSize);
        EXPECT_EQ(answer.status, STATUS_INVALID_PARAMETER) << c.what;
        EXPECT_EQ(Traffic(), 0u) << c.what;
    }
    // A list write with a null data buffer is refused as well.
    EXPECT_EQ(Call(SRB_SET_DEVICE_PROPERTY, PROPSETID_ORVEX_DEBUG, kDebugRegisterList, nullptr, 40,
                   layout.data(), 40)
                  .status,
              STATUS_INVALID_PARAMETER)
        << "no data buffer";
    EXPECT_EQ(Peek(brightness), before);
}

class FrameRateList : public PropertyRequests {
protected:
    // The request: range index, width, height and binning factor behind the KSPROPERTY.
    Answer Intervals(std::vector<uint8_t>& data, size_t dataSize, ULONG rangeIndex = 0,
                     ULONG inputSize = 40) {
        // 40 bytes: the range index at 24, then width 640, height 480 and binning 1 at 28, 32 and
        // 36.
        std::vector<uint8_t> input(40);
        PutField<ULONG>(input, 24, rangeIndex);
        PutField<ULONG>(input, 28, 640);
        PutField<ULONG>(input, 32, 480);
        PutField<ULONG>(input, 36, 1);
        return Call(SRB_GET_DEVICE_PROPERTY, PROPSETID_ORVEX_FRAMERATE, kFrameRateIntervals, data.data(),
                    ULONG(dataSize), input.data(), inputSize);
    }
};

// Range 0 has four intervals. A 4-byte buffer gets the count alone. 64 bytes get the count plus
// four 8-byte intervals packed from offset 4, so 4 + 4 × 8 = 36 bytes. 35 bytes fit only three (4
// + 3 × 8 = 28), so only the count is written, with buffer too small.
TEST_F(FrameRateList, AnswersTheCountAloneTheListOrTheCountWhenTheListDoesNotFit) {
    Start("mono-fixed"); // range 0: Y800 640x480 at four rates
    std::vector<uint8_t> data = Untouched(64);
    Answer answer = Intervals(data, 4);
    ASSERT_EQ(answer.status, STATUS_SUCCESS);
    EXPECT_EQ(answer.returned, 4u);
    EXPECT_EQ(FieldAt<ULONG>(data, 0), 4u);
    EXPECT_EQ(data[4], kUntouched);

    answer = Intervals(data, 64);
    ASSERT_EQ(answer.status, STATUS_SUCCESS);
    EXPECT_EQ(answer.returned, 36u) << "the intervals packed behind the count";
    EXPECT_EQ(FieldAt<ULONG>(data, 0), 4u);
    EXPECT_EQ(FieldAt<LONGLONG>(data, 4), 1333333);
    EXPECT_EQ(FieldAt<LONGLONG>(data, 28), 166666);
    EXPECT_EQ(data[36], kUntouched);

    data = Untouched(64);
    answer = Intervals(data, 35); // room for three
    EXPECT_EQ(answer.status, STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(answer.returned, 4u) << "the count tells the room needed";
    EXPECT_EQ(FieldAt<ULONG>(data, 0), 4u);
    EXPECT_EQ(data[4], kUntouched);
}

// Each case answers invalid parameter with nothing returned and the buffer untouched. A range
// index with bit 31 set is refused as well as one past the catalogue, and 3 bytes cannot hold the
// count.
TEST_F(FrameRateList, RefusesRequestsOutsideTheCatalogue) {
    Start("mono-fixed");
    const struct {
        const char* what;
        ULONG rangeIndex, inputSize;
        size_t dataSize;
    } cases[] = {
        {"short input", 0, 39, 64},
        {"range index with bit 31", 0x80000000u, 40, 64},
        {"range beyond the catalogue", 99, 40, 64},
        {"no room for the count", 0, 40, 3},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> data = Untouched(64);
        const Answer answer = Intervals(data, c.dataSize, c.rangeIndex, c.inputSize);
        EXPECT_EQ(answer.status, STATUS_INVALID_PARAMETER) << c.what;
        EXPECT_EQ(answer.returned, 0u) << c.what;
        EXPECT_EQ(data, Untouched(64)) << c.what;
    }
}

} // namespace
