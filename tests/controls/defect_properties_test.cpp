// The defect pixel ids on color-f7, whose memory holds a compressed list of its three stuck pixels
// and a record of another key: the list read, replaced, saved and loaded back across a restart with
// the other record kept byte for byte, and memory faults that never report success.
#include <algorithm>

#include "include/zeldcam/property_ids.h"
#include "sim/blocks/camera_memory_block.h"
#include "tests/controls/property_requests.h"

namespace {

using namespace controls_test;
using namespace zeldcam::ids;

constexpr ULONG kMemory = 0xF1F10000;
// The record the driver does not interpret: key 0x0100, four bytes.
const std::vector<uint8_t> kOtherRecord = {0x00, 0x01, 0x04, 0x00, 0x11, 0x22, 0x33, 0x44};

ULONG Point(ULONG x, ULONG y) {
    return y << 16 | x;
}

class DefectProperties : public PropertyRequests {
protected:
    std::vector<ULONG> List() {
        std::vector<ULONG> buffer(1);
        Answer answer = Get(PROPSETID_ORVEX_IMAGEPROC, kImageProcDefectListData, buffer.data(), 4);
        if (answer.status == STATUS_BUFFER_OVERFLOW || buffer[0] > 0) {
            buffer.assign(buffer[0] + 1, 0);
            answer = Get(PROPSETID_ORVEX_IMAGEPROC, kImageProcDefectListData, buffer.data(),
                         ULONG(buffer.size() * 4));
        }
        EXPECT_EQ(answer.status, STATUS_SUCCESS);
        return {buffer.begin() + 1, buffer.end()};
    }
    // A set as a client's filter sends it: the KSPROPERTY and a copy of the data as the input.
    NTSTATUS SetData(ULONG id, void* data, ULONG bytes) {
        std::vector<uint8_t> input(sizeof(KSPROPERTY) + bytes);
        return Call(SRB_SET_DEVICE_PROPERTY, PROPSETID_ORVEX_IMAGEPROC, id, data, bytes, input.data(),
                    ULONG(input.size()))
            .status;
    }
    NTSTATUS SetList(const std::vector<ULONG>& list) {
        std::vector<ULONG> buffer{ULONG(list.size())};
        buffer.insert(buffer.end(), list.begin(), list.end());
        return SetData(kImageProcDefectListData, buffer.data(), ULONG(buffer.size() * 4));
    }
    NTSTATUS Command(ULONG id) {
        ULONG one = 1;
        return SetData(id, &one, 4);
    }
    bool OtherRecordKept() {
        const auto memory = rig->Camera().PeekMemory(kMemory, 4096);
        return std::search(memory.begin(), memory.end(), kOtherRecord.begin(), kOtherRecord.end()) !=
               memory.end();
    }
    // The driver unloaded and loaded again over the same camera (start-up runs on a moving clock).
    void Restart() {
        kclock::SetSpeed(200);
        ASSERT_EQ(rig->Restart(), STATUS_SUCCESS);
        kclock::Freeze();
    }
    static std::vector<ULONG> Sorted(std::vector<ULONG> list) {
        std::stable_sort(list.begin(), list.end());
        return list;
    }
};

TEST_F(DefectProperties, TheCamerasListLoadsAtStartUp) {
    Start("color-f7");
    EXPECT_EQ(List(), (std::vector<ULONG>{Point(1001, 77), Point(100, 200), Point(640, 480)}));
    std::vector<uint8_t> count(4);
    EXPECT_EQ(Get(PROPSETID_ORVEX_IMAGEPROC, kImageProcDefectListData, count.data(), 4).status,
              STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(FieldAt<ULONG>(count, 0), 3u) << "a short buffer still learns the count";
}

TEST_F(DefectProperties, SavedListsLoadBackAfterARestartWithTheOtherRecordKept) {
    std::vector<ULONG> many;
    for (ULONG i = 0; i < 300; ++i)
        many.push_back(Point(8 + (i * 97) % 1260, (i * 53) % 960));
    const std::vector<std::vector<ULONG>> lists = {
        {Point(21, 9)}, many, {Point(640, 480), Point(100, 200), Point(100, 200)}};
    // color-f7 is the built-in camera with defect memory.
    for (const std::string profile : {"color-f7"}) {
        Start(profile);
        for (const auto& list : lists) {
            SCOPED_TRACE(profile + ", " + std::to_string(list.size()) + " defects");
            ASSERT_EQ(SetList(list), STATUS_SUCCESS);
            ASSERT_EQ(Command(kImageProcDefectSave), STATUS_SUCCESS);
            Restart();
            EXPECT_EQ(List(), Sorted(list)) << "as the camera keeps it: in raster order";
        }
    }
    EXPECT_TRUE(OtherRecordKept());
    // A list too long for the memory is saved as much of it as fits, from its start.
    std::vector<ULONG> huge;
    for (ULONG i = 0; i < 5000; ++i)
        huge.push_back(Point(8 + (i * 389) % 1260, (i * 7) % 960));
    ASSERT_EQ(SetList(huge), STATUS_SUCCESS);
    ASSERT_EQ(Command(kImageProcDefectSave), STATUS_SUCCESS);
    ASSERT_EQ(Command(kImageProcDefectLoad), STATUS_SUCCESS);
    const auto kept = List();
    EXPECT_GT(kept.size(), 100u);
    EXPECT_LT(kept.size(), huge.size());
    EXPECT_EQ(kept, Sorted(std::vector<ULONG>(huge.begin(), huge.begin() + kept.size())));
    EXPECT_TRUE(OtherRecordKept());
}

TEST_F(DefectProperties, AClearedCameraTakesAListAgain) {
    Start("color-f7");
    ASSERT_EQ(SetList({}), STATUS_SUCCESS); // clears the memory too
    EXPECT_TRUE(List().empty());
    EXPECT_EQ(Command(kImageProcDefectLoad), STATUS_NOT_FOUND);
    ASSERT_EQ(SetList({Point(500, 500)}), STATUS_SUCCESS);
    EXPECT_EQ(Command(kImageProcDefectSave), STATUS_SUCCESS);
    Restart();
    EXPECT_EQ(List(), (std::vector<ULONG>{Point(500, 500)}));
}

TEST_F(DefectProperties, MemoryFaultsNeverReportSuccessNorLoseRecords) {
    Start("color-f7");
    ASSERT_EQ(SetList({Point(300, 300)}), STATUS_SUCCESS);
    rig->Camera().SetMemoryFault(sim::MemoryFault::StoreWrongly);
    EXPECT_FALSE(NT_SUCCESS(Command(kImageProcDefectSave)));
    rig->Camera().SetMemoryFault(sim::MemoryFault::None);
    // The list in the driver is still usable and a save that works puts everything back.
    EXPECT_EQ(List(), (std::vector<ULONG>{Point(300, 300)}));
    EXPECT_EQ(Command(kImageProcDefectSave), STATUS_SUCCESS);
    EXPECT_TRUE(OtherRecordKept());
    EXPECT_EQ(Command(kImageProcDefectLoad), STATUS_SUCCESS);
    EXPECT_EQ(List(), (std::vector<ULONG>{Point(300, 300)}));
}

TEST_F(DefectProperties, SizesAndRefusals) {
    Start("color-f7");
    const struct {
        SRB_COMMAND command;
        ULONG id;
        ULONG bytes;
        NTSTATUS expected;
    } cases[] = {
        {SRB_GET_DEVICE_PROPERTY, kImageProcDefectEnable, 47, STATUS_INVALID_PARAMETER},
        {SRB_SET_DEVICE_PROPERTY, kImageProcDefectShow, 47, STATUS_INVALID_PARAMETER},
        {SRB_GET_DEVICE_PROPERTY, kImageProcDefectListData, 3, STATUS_INVALID_PARAMETER},
        {SRB_SET_DEVICE_PROPERTY, kImageProcDefectSave, 3, STATUS_INVALID_PARAMETER},
        {SRB_GET_DEVICE_PROPERTY, kImageProcDefectSave, 4, STATUS_NOT_IMPLEMENTED},
        {SRB_GET_DEVICE_PROPERTY, kImageProcReserved11, 48, STATUS_NOT_IMPLEMENTED},
    };
    std::vector<uint8_t> buffer(64, 0);
    for (const auto& c : cases) {
        const NTSTATUS status = c.command == SRB_SET_DEVICE_PROPERTY
                                    ? SetData(c.id, buffer.data(), c.bytes)
                                    : Get(PROPSETID_ORVEX_IMAGEPROC, c.id, buffer.data(), c.bytes).status;
        EXPECT_EQ(status, c.expected) << c.id << " with " << c.bytes << " bytes";
    }
    // A count the buffer does not hold is refused, and the list stays.
    std::vector<ULONG> claim = {10, Point(50, 50)};
    EXPECT_EQ(SetData(kImageProcDefectListData, claim.data(), 8), STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(List().size(), 3u);
}

TEST_F(DefectProperties, ACameraWithoutDefectMemoryAnswersNotImplemented) {
    Start("mono-fixed");
    std::vector<uint8_t> buffer(48, 0);
    EXPECT_EQ(Get(PROPSETID_ORVEX_IMAGEPROC, kImageProcDefectEnable, buffer.data(), 48).status,
              STATUS_NOT_IMPLEMENTED);
}

} // namespace
