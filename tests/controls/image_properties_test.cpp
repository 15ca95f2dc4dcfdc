// The maker's image processing set through the adapter's property requests on a started colour
// camera: the colour matrix switch, its coefficients and the stored value as ControlRecords, what
// the conversions then use, the short buffers and the ids left to the defect pixel handlers.
#include <vector>

#include "driver_src/imaging/conversion_dispatcher.h"
#include "include/zeldcam/property_ids.h"
#include "include/zeldcam/property_records.h"
#include "tests/controls/property_requests.h"

namespace {

using namespace controls_test;
using namespace zeldcam::ids;

class ImageProperties : public PropertyRequests {
protected:
    // Each test here runs against the "color-f7" camera, started before the test body, so every
    // read and write below goes to that one started device.
    void SetUp() override { Start("color-f7"); }

    // A record as a client sends it: the KSPROPERTY area filled with a pattern, the value behind it.
    static std::vector<uint8_t> RecordWith(LONG value) {
        // Only Value is written over the pattern, so the first 24 bytes stay as a client's
        // KSPROPERTY area would arrive, and Read can check that the adapter never touches them.
        std::vector<uint8_t> record = Untouched(sizeof(ControlRecord));
        PutField<LONG>(record, offsetof(ControlRecord, Value), value);
        return record;
    }
    // Failures are EXPECTs rather than ASSERTs, so a refused read still returns the record, filled
    // with the pattern, and the test carries on to report the value mismatch as well.
    ControlRecord Read(ULONG id) {
        std::vector<uint8_t> record = Untouched(sizeof(ControlRecord));
        const Answer answer = Get(PROPSETID_ORVEX_IMAGEPROC, id, record, record.size());
        EXPECT_EQ(answer.status, STATUS_SUCCESS) << id;
        // The whole record comes back: the 24-byte KSPROPERTY area plus the control fields.
        EXPECT_EQ(answer.returned, 48u) << id;
        EXPECT_EQ(std::vector(record.begin(), record.begin() + 24), Untouched(24))
            << id << ": the KSPROPERTY area is left as sent";
        return FieldAt<ControlRecord>(record, 0);
    }
    // The same buffer serves as both the data and the input. Tests lower dataSize or inputSize
    // below a full record to probe the size checks separately.
    Answer Write(ULONG id, LONG value, size_t dataSize = sizeof(ControlRecord), ULONG inputSize = 48) {
        std::vector<uint8_t> record = RecordWith(value);
        return Call(SRB_SET_DEVICE_PROPERTY, PROPSETID_ORVEX_IMAGEPROC, id, record.data(), ULONG(dataSize),
                    record.data(), inputSize);
    }
};

TEST_F(ImageProperties, RecordsCarryTheSwitchTheCoefficientsAndTheStoredValue) {
    const LONG matrix[9] = {90, -20, -6, -12, 84, -8, -4, -24, 92}; // the camera's own
    struct Expected {
        ULONG id;
        LONG value, minimum, maximum, defaultValue;
    };
    // The switch reads 1 with range 0 to 1, and the stored value reads 0 with range 0 to 16.
    std::vector<Expected> cases = {{kImageProcColorMatrixEnable, 1, 0, 1, 1},
                                   {kImageProcStoredValue, 0, 0, 16, 0}};
    // The coefficient ids run consecutively from kImageProcColorMatrixFirst. Each is ranged -128
    // to 127, and its current value equals its default until a set.
    for (ULONG k = 0; k < 9; ++k)
        cases.push_back({kImageProcColorMatrixFirst + k, matrix[k], -128, 127, matrix[k]});
    for (const Expected& c : cases) {
        const ControlRecord record = Read(c.id);
        EXPECT_EQ(record.Value, c.value) << c.id;
        // Every record in this set reports Flags and Capabilities of 2, whatever the id.
        EXPECT_EQ(record.Flags, 2u) << c.id;
        EXPECT_EQ(record.Capabilities, 2u) << c.id;
        EXPECT_EQ(record.Minimum, c.minimum) << c.id;
        EXPECT_EQ(record.Maximum, c.maximum) << c.id;
        EXPECT_EQ(record.Default, c.defaultValue) << c.id;
    }
}

TEST_F(ImageProperties, SetsReachTheConversionsAndCoefficientsAreStoredUnchecked) {
    // 1000 lies outside the -128 to 127 range the record reports, yet it is accepted and read
    // back. The range is only reported, never enforced.
    ASSERT_EQ(Write(kImageProcColorMatrixFirst, 1000).status, STATUS_SUCCESS);
    EXPECT_EQ(Read(kImageProcColorMatrixFirst).Value, 1000);
    EXPECT_EQ(Read(kImageProcColorMatrixFirst).Default, 90) << "the camera's own stays the default";
    // The demosaic options carry the stored coefficient as it is, with no clamping to the reported
    // range.
    EXPECT_EQ(DemosaicOptionsOf(Device(), 0, 0).Matrix[0], 1000);

    // A value of 5 shows that any nonzero value switches the matrix on. It reads back as 1, and
    // the conversion's mode bit follows it.
    for (LONG value : {0, 5}) {
        ASSERT_EQ(Write(kImageProcColorMatrixEnable, value).status, STATUS_SUCCESS);
        EXPECT_EQ(Read(kImageProcColorMatrixEnable).Value, value != 0 ? 1 : 0);
        EXPECT_EQ((DemosaicOptionsOf(Device(), 0, 0).Mode & zeldcam::kDemosaicColorMatrix) != 0, value != 0);
    }

    // 28 bytes is the 24-byte KSPROPERTY area plus the 4-byte Value. This is enough for a set, and
    // the returned size is cut to it.
    const Answer answer = Write(kImageProcStoredValue, 7, 28); // a data buffer that holds just the value
    ASSERT_EQ(answer.status, STATUS_SUCCESS);
    EXPECT_EQ(answer.returned, 28u) << "never more than the buffer holds";
    EXPECT_EQ(Read(kImageProcStoredValue).Value, 7);
}

TEST_F(ImageProperties, ShortBuffersAreRefusedAndOtherIdsAreNotImplemented) {
    std::vector<uint8_t> record = Untouched(48);
    // A buffer of 47 bytes is one short of the 48-byte record.
    Answer answer = Get(PROPSETID_ORVEX_IMAGEPROC, kImageProcColorMatrixFirst, record, 47);
    EXPECT_EQ(answer.status, STATUS_BUFFER_OVERFLOW) << "clients size their buffer by it";
    EXPECT_EQ(answer.returned, 0u);
    EXPECT_EQ(record, Untouched(48)) << "nothing written";

    // A 47-byte input overflows. A 27-byte data buffer ends one byte before Value ends. A null
    // data buffer is refused even with full sizes.
    EXPECT_EQ(Write(kImageProcColorMatrixFirst, 1, 48, 47).status, STATUS_BUFFER_OVERFLOW) << "a short input";
    EXPECT_EQ(Write(kImageProcColorMatrixFirst, 1, 27).status, STATUS_INVALID_PARAMETER)
        << "no room for the value";
    EXPECT_EQ(Call(SRB_SET_DEVICE_PROPERTY, PROPSETID_ORVEX_IMAGEPROC, kImageProcColorMatrixFirst, nullptr,
                   48, RecordWith(1).data(), 48)
                  .status,
              STATUS_INVALID_PARAMETER)
        << "no data buffer";
    // After the three refused writes, the coefficient still holds the camera's own 90.
    EXPECT_EQ(Read(kImageProcColorMatrixFirst).Value, 90) << "nothing stored";

    // The defect ids are the defect map's (its own tests); ids of the set nobody answers:
    for (ULONG id : {kImageProcReserved11, kImageProcReserved12}) {
        record = Untouched(48);
        // The get has a zero-size buffer, and the set has no data with only a 24-byte input. Both
        // answer NOT_IMPLEMENTED, so an unanswered id never reaches a size error.
        EXPECT_EQ(Get(PROPSETID_ORVEX_IMAGEPROC, id, record, 0).status, STATUS_NOT_IMPLEMENTED) << id;
        EXPECT_EQ(Write(id, 1, 0, 24).status, STATUS_NOT_IMPLEMENTED) << id << ": no size gate";
    }
}

} // namespace
