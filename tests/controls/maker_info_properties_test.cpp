// The maker's identity sets through the adapter's property requests on started cameras: the INFO
// records (identity words and texts), the DESCRIPTOR driver and camera records (UTF-16 names,
// the camera's kind and sensor), names too long for their field, and short buffers left untouched.
#include <string>
#include <vector>

#include "include/zeldcam/property_ids.h"
#include "tests/controls/property_requests.h"

namespace {

using namespace controls_test;
using namespace zeldcam::ids;

// Stops at the first NUL, so it stays inside the vector only while a zero byte lies at or after
// offset; the tests check that zero at each record's last byte.
std::string TextAt(const std::vector<uint8_t>& record, size_t offset) {
    return std::string(reinterpret_cast<const char*>(record.data() + offset));
}
// Collects UTF-16 units two bytes at a time until a zero unit. FieldAt copies through memcpy, so
// unaligned offsets such as 4 and 132 read correctly.
std::u16string WideTextAt(const std::vector<uint8_t>& record, size_t offset) {
    std::u16string text;
    for (char16_t c; (c = FieldAt<char16_t>(record, offset)) != 0; offset += 2)
        text += c;
    return text;
}

class MakerInfoProperties : public PropertyRequests {};

TEST_F(MakerInfoProperties, InfoRecordsCarryTheIdentityWordAndText) {
    Start("color-f7");
    // Each case gives the size the answer returns, the identity word at offset 24 and where the
    // text starts. The model's word is 64 bits wide, which moves its text from 28 to 32.
    const struct {
        ULONG id;
        size_t bytes;
        uint64_t word; // at offset 24; 64 bits for the serial number
        size_t textOffset;
        std::string text;
    } cases[] = {
        {kInfoVendor, 288, 0x000A47, 28, "Orvex Imaging"},
        {kInfoModel, 288, Device()->SerialNumber, 32, "ORX F7C"},
        {kInfoDriverVersion, 296, 8, 36, "5.0.13.327"},
        {kInfoVendorName, 288, 66, 28, "Orvex Imaging"},
    };
    // With a zero serial, the model case would pass against a zero-filled record, so the check
    // needs a nonzero one.
    ASSERT_NE(Device()->SerialNumber, 0u);
    for (const auto& c : cases) {
        // 300 bytes exceed the largest record (296), so the byte just after each record exists and
        // still shows kUntouched when the driver kept within its size.
        std::vector<uint8_t> record = Untouched(300);
        const Answer answer = Get(PROPSETID_ORVEX_INFO, c.id, record, record.size());
        ASSERT_EQ(answer.status, STATUS_SUCCESS) << c.id;
        EXPECT_EQ(answer.returned, c.bytes) << c.id;
        // Only the model's word is read as 64 bits. The others are 32 bits widened, since bytes 28
        // onward hold their text.
        const uint64_t word =
            c.id == kInfoModel ? FieldAt<uint64_t>(record, 24) : FieldAt<uint32_t>(record, 24);
        EXPECT_EQ(word, c.word) << c.id;
        EXPECT_EQ(TextAt(record, c.textOffset), c.text) << c.id;
        EXPECT_EQ(FieldAt<uint64_t>(record, 0), 0u) << c.id << ": the record is zero-filled";
        // The record's last byte must be zero, e.g. index 287 of a 288-byte record.
        EXPECT_EQ(record[c.bytes - 1], 0) << c.id;
        EXPECT_EQ(record[c.bytes], kUntouched) << c.id << ": nothing past the record";
    }
}

TEST_F(MakerInfoProperties, DriverRecordHoldsThePackedVersionAndTheBuildKind) {
    Start("mono-fixed");
    std::vector<uint8_t> record = Untouched(144);
    const Answer answer = Get(PROPSETID_ORVEX_DESCRIPTOR, kDescriptorDriver, record, record.size());
    ASSERT_EQ(answer.status, STATUS_SUCCESS);
    EXPECT_EQ(answer.returned, 144u);
    EXPECT_EQ(FieldAt<uint64_t>(record, 0), 0u);
    // The version packs four 16-bit parts from high to low: 0x0005, 0x0000, 0x000D = 13 and 0x0147
    // = 327.
    EXPECT_EQ(FieldAt<uint64_t>(record, 8), 0x0005'0000'000D'0147u) << "5.0.13.327";
    EXPECT_EQ(WideTextAt(record, 16), u"fre");
    EXPECT_EQ(record[143], 0);
}

TEST_F(MakerInfoProperties, CameraRecordDescribesEachKindOfCamera) {
    // The record holds the vendor id at 0 and a 64-unit UTF-16 vendor name at 4 (4 + 128 = 132).
    // It holds the model at 132, the serial at 264, a zero word at 272, kind at 276, sensor at
    // 280, firmware version at 288 and the description from 296.
    const struct {
        const char* profile;
        std::u16string vendor, model;
        uint32_t kind, sensor;
    } cases[] = {
        {"color-f7", u"Orvex Imaging", u"ORX F7C", 1, 4},
        {"bin-f7", u"Orvex Imaging", u"ORX B1600M", 2, 1},
        {"mono-fixed", u"Generic Vision", u"GV-640M", 0, 1},
    };
    for (const auto& c : cases) {
        // Start drops the previous rig and registry store, so each profile answers from its own
        // extension.
        Start(c.profile);
        std::vector<uint8_t> record = Untouched(424);
        const Answer answer = Get(PROPSETID_ORVEX_DESCRIPTOR, kDescriptorCamera, record, record.size());
        ASSERT_EQ(answer.status, STATUS_SUCCESS) << c.profile;
        EXPECT_EQ(answer.returned, 424u);
        EXPECT_EQ(FieldAt<uint32_t>(record, 0), Device()->NodeVendorId) << c.profile;
        EXPECT_EQ(WideTextAt(record, 4), c.vendor) << c.profile;
        EXPECT_EQ(WideTextAt(record, 132), c.model) << c.profile;
        EXPECT_EQ(FieldAt<uint64_t>(record, 264), Device()->SerialNumber) << c.profile;
        EXPECT_EQ(FieldAt<uint32_t>(record, 272), 0u) << c.profile;
        EXPECT_EQ(FieldAt<uint32_t>(record, 276), c.kind) << c.profile;
        EXPECT_EQ(FieldAt<uint32_t>(record, 280), c.sensor) << c.profile;
        EXPECT_EQ(FieldAt<uint64_t>(record, 288), Device()->FirmwareVersion) << c.profile;
        // color-f7's description has 70 characters, too many for the field; the others have none.
        EXPECT_EQ(WideTextAt(record, 296), u"") << c.profile;
    }

    // The loop left mono-fixed running. Writing its description straight into the extension shows
    // that the record is built from the extension at each request.
    CountedString& description = Device()->CameraDescription;
    std::strcpy(description.Buffer, "GV-640M rev 2");
    // The count includes the terminator: 13 characters plus one.
    description.Count = 14;
    std::vector<uint8_t> record = Untouched(424);
    ASSERT_EQ(Get(PROPSETID_ORVEX_DESCRIPTOR, kDescriptorCamera, record, record.size()).status,
              STATUS_SUCCESS);
    // The 8-bit text comes back widened to UTF-16.
    EXPECT_EQ(WideTextAt(record, 296), u"GV-640M rev 2");
}

// An 8-bit name fits an INFO record up to 256 bytes, a UTF-16 field of the camera record up to 64
// characters with its terminator; a count beyond the name's own buffer is never trusted.
TEST_F(MakerInfoProperties, NamesTooLongForTheirFieldAreLeftZero) {
    Start("color-f7");
    // The counts sit at the boundaries. 64 fills the vendor field exactly: 63 units plus the
    // terminator make 128 bytes, ending at 132. 65 and 128 fit only the INFO text, and 129 and
    // 4000 fit neither.
    const struct {
        ULONG count; // terminator included
        bool inInfo, inDescriptor;
    } cases[] = {
        {64, true, true}, {65, true, false}, {128, true, false}, {129, false, false}, {4000, false, false}};
    for (const auto& c : cases) {
        CountedString& name = Device()->VendorName;
        // With the whole buffer set to 'v', the terminator placed below is the only end of the
        // name.
        std::memset(name.Buffer, 'v', sizeof(name.Buffer));
        // A count past the buffer gets no terminator, so the buffer is all 'v'. The empty fields
        // expected below show that the count alone decides the refusal.
        if (c.count <= sizeof(name.Buffer))
            name.Buffer[c.count - 1] = '\0';
        name.Count = c.count;
        std::vector<uint8_t> info = Untouched(288);
        ASSERT_EQ(Get(PROPSETID_ORVEX_INFO, kInfoVendor, info, info.size()).status, STATUS_SUCCESS);
        // An accepted name reads back count - 1 characters. A refused one leaves the field's first
        // byte zero.
        EXPECT_EQ(TextAt(info, 28).size(), c.inInfo ? c.count - 1 : 0u) << c.count;
        std::vector<uint8_t> camera = Untouched(424);
        ASSERT_EQ(Get(PROPSETID_ORVEX_DESCRIPTOR, kDescriptorCamera, camera, camera.size()).status,
                  STATUS_SUCCESS);
        EXPECT_EQ(WideTextAt(camera, 4).size(), c.inDescriptor ? c.count - 1 : 0u) << c.count;
        // At count 64 the vendor text ends exactly at offset 132, so the model must still read
        // whole.
        EXPECT_EQ(WideTextAt(camera, 132), u"ORX F7C") << c.count << ": the next field keeps its own name";
    }
}

// Each size is one byte short of its record's returned size, or zero. The unknown ids fail even
// with room to spare.
TEST_F(MakerInfoProperties, ShortBuffersAndUnknownIdsWriteNothing) {
    Start("yuv-fixed");
    const struct {
        const GUID* set;
        ULONG id;
        size_t size;
        NTSTATUS status;
    } cases[] = {
        {&PROPSETID_ORVEX_INFO, kInfoVendor, 287, STATUS_BUFFER_TOO_SMALL},
        {&PROPSETID_ORVEX_INFO, kInfoModel, 0, STATUS_BUFFER_TOO_SMALL},
        {&PROPSETID_ORVEX_INFO, kInfoDriverVersion, 295, STATUS_BUFFER_TOO_SMALL},
        {&PROPSETID_ORVEX_INFO, kInfoVendorName, 287, STATUS_BUFFER_TOO_SMALL},
        {&PROPSETID_ORVEX_INFO, 104, 300, STATUS_NOT_IMPLEMENTED},
        {&PROPSETID_ORVEX_DESCRIPTOR, kDescriptorDriver, 143, STATUS_BUFFER_TOO_SMALL},
        {&PROPSETID_ORVEX_DESCRIPTOR, kDescriptorCamera, 423, STATUS_BUFFER_TOO_SMALL},
        {&PROPSETID_ORVEX_DESCRIPTOR, 2, 424, STATUS_NOT_IMPLEMENTED},
    };
    for (const auto& c : cases) {
        // The vector always has 424 bytes while c.size declares less, so a write past the declared
        // size would show in the comparison below.
        std::vector<uint8_t> buffer = Untouched(424);
        const Answer answer = Get(*c.set, c.id, buffer, c.size);
        EXPECT_EQ(answer.status, c.status) << c.id;
        EXPECT_EQ(answer.returned, 0u) << c.id;
        EXPECT_EQ(buffer, Untouched(424)) << c.id << ": nothing written";
    }
    // A null data pointer still counts as too small, even with a claimed size of 424.
    EXPECT_EQ(
        Call(SRB_GET_DEVICE_PROPERTY, PROPSETID_ORVEX_DESCRIPTOR, kDescriptorCamera, nullptr, 424).status,
        STATUS_BUFFER_TOO_SMALL)
        << "no data buffer";
    std::vector<uint8_t> record = Untouched(288);
    // The record is full-size, so the refusal comes from the id and not from the buffer's length.
    EXPECT_EQ(Set(PROPSETID_ORVEX_INFO, kInfoVendor, record, record.size()).status, STATUS_NOT_IMPLEMENTED)
        << "identity cannot be set";
}

} // namespace
