// The standard video capture property sets through the adapter's property requests, on started
// cameras: routing, the integer, white-balance and gain items, exposure as keys (absolute and by a
// family's table), trigger capabilities and mode, the frame-rate list and its size query, the
// device-level dropped frames, and every buffer checked against what it must hold.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "driver_src/controls/feature_layout.h"
#include "driver_src/controls/feature_slots.h"
#include "driver_src/controls/standard_properties.h"
#include "driver_src/device/register_map.h"
#include "tests/controls/property_requests.h"

namespace {

using controls_test::Answer;

class StandardProperties : public controls_test::PropertyRequests {};

TEST_F(StandardProperties, RequestsAreRoutedBySetAndUnknownSetsOrIdsAreNotImplemented) {
    Start("color-f7");
    KSPROPERTY_VIDEOPROCAMP_S item = Item();
    const GUID unknown{0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    EXPECT_EQ(Get(unknown, 0, &item, sizeof(item)).status, STATUS_NOT_IMPLEMENTED);
    // The dropped-frames set is known, yet a Set on it answers the same NOT_IMPLEMENTED as an
    // unknown set, because the set has no setter.
    EXPECT_EQ(Set(PROPSETID_VIDCAP_DROPPEDFRAMES, 0, &item, sizeof(item)).status, STATUS_NOT_IMPLEMENTED)
        << "dropped frames cannot be set";
    // Contrast and pan are standard ids in sets the driver does serve. A known set with an id it
    // lacks is refused exactly like an unknown set.
    EXPECT_EQ(
        Get(PROPSETID_VIDCAP_VIDEOPROCAMP, KSPROPERTY_VIDEOPROCAMP_CONTRAST, &item, sizeof(item)).status,
        STATUS_NOT_IMPLEMENTED);
    EXPECT_EQ(Get(PROPSETID_VIDCAP_CAMERACONTROL, KSPROPERTY_CAMERACONTROL_PAN, &item, sizeof(item)).status,
              STATUS_NOT_IMPLEMENTED);
}

TEST_F(StandardProperties, IntegerItemsReadAndWriteTheirFeatureAndRefuseShortBuffers) {
    Start("yuv-fixed");
    KSPROPERTY_VIDEOPROCAMP_S item = Item();
    // Brightness on this camera starts at 128. The 40 bytes returned are the whole item record,
    // the same size the static table declares as minimum data.
    Answer answer =
        Get(PROPSETID_VIDCAP_VIDEOPROCAMP, KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, &item, sizeof(item));
    ASSERT_EQ(answer.status, STATUS_SUCCESS);
    EXPECT_EQ(answer.returned, 40u);
    EXPECT_EQ(item.Value, 128);
    EXPECT_EQ(item.Flags, KSPROPERTY_VIDEOPROCAMP_FLAGS_MANUAL);
    // The low two capability bits are auto (1) and manual (2). A value of 2 means this feature
    // offers manual control only.
    EXPECT_EQ(item.Capabilities & 3u, 2u);

    item = Item(200);
    ASSERT_EQ(
        Set(PROPSETID_VIDCAP_VIDEOPROCAMP, KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, &item, sizeof(item)).status,
        STATUS_SUCCESS);
    // The feature's control word keeps the value in its low 12 bits, so masking with 0xFFF reads
    // back the written 200.
    EXPECT_EQ(CameraControlWord(regs::feature::BRIGHTNESS) & 0xFFF, 200u);
    item = Item(256); // beyond the inquiry's 0..255
    EXPECT_EQ(
        Set(PROPSETID_VIDCAP_VIDEOPROCAMP, KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, &item, sizeof(item)).status,
        STATUS_INVALID_PARAMETER);
    EXPECT_EQ(CameraControlWord(regs::feature::BRIGHTNESS) & 0xFFF, 200u) << "nothing written";

    // Every buffer is checked against the record it must hold.
    std::vector<uint8_t> shortBuffer(39, 0xAB);
    // 39 bytes is one short of the 40-byte record. The 0xAB fill then shows that the refusal
    // touches no byte and reports nothing returned.
    answer = Get(PROPSETID_VIDCAP_VIDEOPROCAMP, KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, shortBuffer.data(), 39);
    EXPECT_EQ(answer.status, STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(answer.returned, 0u);
    EXPECT_EQ(shortBuffer, std::vector<uint8_t>(39, 0xAB)) << "nothing written";
    // A Set with a short buffer answers INVALID_PARAMETER rather than BUFFER_TOO_SMALL, since
    // there is no room a caller could be asked to add.
    EXPECT_EQ(
        Set(PROPSETID_VIDCAP_VIDEOPROCAMP, KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, shortBuffer.data(), 39).status,
        STATUS_INVALID_PARAMETER);
    EXPECT_EQ(
        Get(PROPSETID_VIDCAP_CAMERACONTROL, KSPROPERTY_CAMERACONTROL_EXPOSURE, shortBuffer.data(), 39).status,
        STATUS_BUFFER_TOO_SMALL);
    // The video-control caps record is 32 bytes, so 31 is again one short.
    EXPECT_EQ(Get(PROPSETID_VIDCAP_VIDEOCONTROL, KSPROPERTY_VIDEOCONTROL_CAPS, shortBuffer.data(), 31).status,
              STATUS_BUFFER_TOO_SMALL);
}

TEST_F(StandardProperties, GainAndTheWhiteBalanceSwitchTakeTheirAutomaticMode) {
    Start("yuv-fixed");
    // Value 0 with the auto flag: only the mode is being set, the value is not.
    KSPROPERTY_VIDEOPROCAMP_S item = Item(0, KSPROPERTY_VIDEOPROCAMP_FLAGS_AUTO);
    ASSERT_EQ(Set(PROPSETID_VIDCAP_VIDEOPROCAMP, KSPROPERTY_VIDEOPROCAMP_GAIN, &item, sizeof(item)).status,
              STATUS_SUCCESS);
    item = Item();
    ASSERT_EQ(Get(PROPSETID_VIDCAP_VIDEOPROCAMP, KSPROPERTY_VIDEOPROCAMP_GAIN, &item, sizeof(item)).status,
              STATUS_SUCCESS);
    EXPECT_EQ(item.Flags, KSPROPERTY_VIDEOPROCAMP_FLAGS_AUTO);
    // Capabilities 3 means both auto and manual, so gain can be switched between them.
    EXPECT_EQ(item.Capabilities, 3u);

    item = Item(0, KSPROPERTY_VIDEOPROCAMP_FLAGS_AUTO);
    ASSERT_EQ(
        Set(PROPSETID_VIDCAP_VIDEOPROCAMP, KSPROPERTY_VIDEOPROCAMP_WHITEBALANCE, &item, sizeof(item)).status,
        STATUS_SUCCESS);
    // Bit 24 of the white-balance control word is its automatic switch. The masked value field
    // keeps its earlier 512.
    const ULONG wb = CameraControlWord(regs::feature::WHITE_BALANCE);
    EXPECT_TRUE(wb & (1u << 24));
    EXPECT_EQ(wb & 0xFFF, 512u) << "only the switch changes";
    // The item is seeded with 77 and no flags so the Get must overwrite them. White balance comes
    // back as value 0, flag auto and capability auto only.
    item = Item(77, 0);
    ASSERT_EQ(
        Get(PROPSETID_VIDCAP_VIDEOPROCAMP, KSPROPERTY_VIDEOPROCAMP_WHITEBALANCE, &item, sizeof(item)).status,
        STATUS_SUCCESS);
    EXPECT_EQ(item.Value, 0);
    EXPECT_EQ(item.Flags, 1u);
    EXPECT_EQ(item.Capabilities, 1u);

    // Kept by the settings like the same switch set through the maker's set: the next start-up of
    // the camera (reset to its power-on state) brings it back.
    ASSERT_EQ(RestartDriver(), STATUS_SUCCESS);
    // The switch survives a driver restart, read straight from the camera's control word.
    EXPECT_TRUE(CameraControlWord(regs::feature::WHITE_BALANCE) & (1u << 24));
}

TEST_F(StandardProperties, ExposureIsAPowerOfTwoKeyFromTheFamilysShutterTable) {
    Start("yuv-fixed"); // the second family, no absolute shutter
    KSPROPERTY_CAMERACONTROL_S item = Item();
    ASSERT_EQ(
        Get(PROPSETID_VIDCAP_CAMERACONTROL, KSPROPERTY_CAMERACONTROL_EXPOSURE, &item, sizeof(item)).status,
        STATUS_SUCCESS);
    // The family's shutter table maps raw shutter ranges to power-of-two exposure keys. The
    // start-up shutter of 800 falls in the entry whose key is -1.
    EXPECT_EQ(item.Value, -1) << "SHUTTER 800 lies in 798..805";
    // No entry has key 5: the first entry's value, 0, which this camera's shutter (1..4095) refuses.
    item = Item(5);
    EXPECT_EQ(
        Set(PROPSETID_VIDCAP_CAMERACONTROL, KSPROPERTY_CAMERACONTROL_EXPOSURE, &item, sizeof(item)).status,
        STATUS_INVALID_PARAMETER);
    EXPECT_EQ(CameraControlWord(regs::feature::SHUTTER) & 0xFFF, 800u) << "nothing written";
    // Key -5 is in the table and maps to raw shutter 368, which lies inside 1..4095, so it is
    // written.
    item = Item(-5);
    ASSERT_EQ(
        Set(PROPSETID_VIDCAP_CAMERACONTROL, KSPROPERTY_CAMERACONTROL_EXPOSURE, &item, sizeof(item)).status,
        STATUS_SUCCESS);
    EXPECT_EQ(CameraControlWord(regs::feature::SHUTTER) & 0xFFF, 368u);

    // Raw shutter to key pairs are checked straight against the first family's table, with no
    // camera involved. They include the ends 0 and 4095 and two values above 1080 that share key
    // 2.
    const struct {
        ULONG shutter;
        LONG key;
    } family1[] = {{1080, 0}, {0, -14}, {1097, 2}, {4095, 2}, {999, -4}};
    for (const auto& c : family1)
        EXPECT_EQ(ExposureKeyOfShutter(kExposureTableFamily1, std::size(kExposureTableFamily1), c.shutter),
                  c.key)
            << c.shutter;
}

TEST_F(StandardProperties, ExposureOfAnAbsoluteShutterIsTheKeyOfItsSeconds) {
    Start("color-f7");
    if (!(Device()->Features[kSlotShutter].Inquiry & regs::inquiry::kAbsolute))
        GTEST_SKIP() << "color-f7 has no absolute shutter";
    // With an absolute shutter the key is used as seconds: -5 writes 2^-5 s, which is 0.03125 s.
    // The Get turns those seconds back into key -5 rather than going through a table.
    KSPROPERTY_CAMERACONTROL_S item = Item(-5);
    ASSERT_EQ(
        Set(PROPSETID_VIDCAP_CAMERACONTROL, KSPROPERTY_CAMERACONTROL_EXPOSURE, &item, sizeof(item)).status,
        STATUS_SUCCESS);
    item = Item();
    ASSERT_EQ(
        Get(PROPSETID_VIDCAP_CAMERACONTROL, KSPROPERTY_CAMERACONTROL_EXPOSURE, &item, sizeof(item)).status,
        STATUS_SUCCESS);
    EXPECT_EQ(item.Value, -5) << "2^-5 s written and read back";
}

TEST_F(StandardProperties, TheTriggerModeIsSwitchedThroughVideoControl) {
    Start("yuv-fixed");
    KSPROPERTY_VIDEOCONTROL_MODE_S mode{};
    // The caps Get fills a mode record whose Mode lists the trigger flags the camera supports.
    // Here that is only the external trigger.
    ASSERT_EQ(Get(PROPSETID_VIDCAP_VIDEOCONTROL, KSPROPERTY_VIDEOCONTROL_CAPS, &mode, sizeof(mode)).status,
              STATUS_SUCCESS);
    EXPECT_EQ(mode.Mode, KS_VideoControlFlag_ExternalTriggerEnable);
    mode.Mode = KS_VideoControlFlag_ExternalTriggerEnable;
    ASSERT_EQ(Set(PROPSETID_VIDCAP_VIDEOCONTROL, KSPROPERTY_VIDEOCONTROL_MODE, &mode, sizeof(mode)).status,
              STATUS_SUCCESS);
    // Enabling the external trigger sets bit 25 of the trigger-mode register at the camera's
    // command-register base.
    EXPECT_TRUE(rig->Camera().PeekRegister(Device()->CommandRegisterBase + regs::TRIGGER_MODE) & (1u << 25));
    // Mode is cleared before the Get so that reading back the enable flag proves it came from the
    // driver.
    mode.Mode = 0;
    ASSERT_EQ(Get(PROPSETID_VIDCAP_VIDEOCONTROL, KSPROPERTY_VIDEOCONTROL_MODE, &mode, sizeof(mode)).status,
              STATUS_SUCCESS);
    EXPECT_EQ(mode.Mode, KS_VideoControlFlag_ExternalTriggerEnable);
    // The software-trigger flag is not among the caps, so it is refused.
    mode.Mode = KS_VideoControlFlag_Trigger;
    EXPECT_EQ(Set(PROPSETID_VIDCAP_VIDEOCONTROL, KSPROPERTY_VIDEOCONTROL_MODE, &mode, sizeof(mode)).status,
              STATUS_INVALID_PARAMETER);

    // The first rig and the settings store are dropped before a second camera is started within
    // the same test.
    rig.reset();
    registry::CloseStore();
    Start("mono-fixed"); // no trigger
    ASSERT_EQ(Get(PROPSETID_VIDCAP_VIDEOCONTROL, KSPROPERTY_VIDEOCONTROL_CAPS, &mode, sizeof(mode)).status,
              STATUS_SUCCESS);
    // This camera reports no trigger capability, so even the external-trigger flag is refused.
    EXPECT_EQ(mode.Mode, 0);
    mode.Mode = KS_VideoControlFlag_ExternalTriggerEnable;
    EXPECT_EQ(Set(PROPSETID_VIDCAP_VIDEOCONTROL, KSPROPERTY_VIDEOCONTROL_MODE, &mode, sizeof(mode)).status,
              STATUS_INVALID_PARAMETER);
}

TEST_F(StandardProperties, FrameRatesAnswerASizeQueryAListAndAHeadWhenTheListDoesNotFit) {
    Start("mono-fixed"); // range 0: Y800 640x480 at four rates
    KSPROPERTY_VIDEOCONTROL_FRAME_RATES_S input{};
    input.RangeIndex = 0;
    input.Width = 640;
    input.Height = 480;
    // The request carries an input record that names the range and frame size. Only the output
    // buffer and its size vary between calls.
    auto call = [&](void* data, ULONG size) {
        return Call(SRB_GET_DEVICE_PROPERTY, PROPSETID_VIDCAP_VIDEOCONTROL,
                    KSPROPERTY_VIDEOCONTROL_FRAME_RATES, data, size, &input, sizeof(input));
    };
    Answer answer = call(nullptr, 0);
    EXPECT_EQ(answer.status, STATUS_BUFFER_OVERFLOW);
    // With no buffer the driver answers BUFFER_OVERFLOW and the full size. 40 bytes is an 8-byte
    // KSMULTIPLE_ITEM head plus four 8-byte intervals.
    EXPECT_EQ(answer.returned, 40u);

    std::vector<uint8_t> buffer(40, 0);
    answer = call(buffer.data(), 40);
    ASSERT_EQ(answer.status, STATUS_SUCCESS);
    EXPECT_EQ(answer.returned, 40u);
    const auto* head = reinterpret_cast<const KSMULTIPLE_ITEM*>(buffer.data());
    EXPECT_EQ(head->Size, 40u);
    EXPECT_EQ(head->Count, 4u);
    const auto* intervals = reinterpret_cast<const LONGLONG*>(head + 1);
    // The intervals are in 100 ns units. 1333333 is about 7.5 frames a second and 166666 about 60.
    EXPECT_EQ(intervals[0], 1333333);
    EXPECT_EQ(intervals[3], 166666);

    // 24 bytes holds the head and two intervals, not four. Only the 8-byte head is written, and
    // its Size of 40 tells the caller how much room to allocate.
    answer = call(buffer.data(), 24); // room for two
    EXPECT_EQ(answer.status, STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(answer.returned, 8u) << "the head tells the room needed";
    EXPECT_EQ(head->Size, 40u);
    // 15 bytes holds the head but not a single interval, and it is still too small.
    EXPECT_EQ(call(buffer.data(), 15).status, STATUS_BUFFER_TOO_SMALL);

    // An index past the camera's ranges is refused outright, not answered with an empty list.
    input.RangeIndex = 99;
    EXPECT_EQ(call(buffer.data(), 40).status, STATUS_INVALID_PARAMETER);
    input.RangeIndex = 0;
    // The input buffer is one byte short of the input record the request needs.
    EXPECT_EQ(Call(SRB_GET_DEVICE_PROPERTY, PROPSETID_VIDCAP_VIDEOCONTROL,
                   KSPROPERTY_VIDEOCONTROL_FRAME_RATES, buffer.data(), 40, &input, 39)
                  .status,
              STATUS_INVALID_PARAMETER)
        << "an input shorter than the request";
}

TEST_F(StandardProperties, DeviceLevelDroppedFramesCheckTheirBufferAndAnswerZerosWithoutAPin) {
    Start("mono-fixed");
    std::vector<uint8_t> buffer(48, 0xAB);
    // Sizes below 8 answer BUFFER_OVERFLOW. From 8 up to 47, one short of the 48-byte record, they
    // answer BUFFER_TOO_SMALL. In every refused case nothing is returned and the buffer keeps its
    // fill.
    const struct {
        ULONG size;
        NTSTATUS status;
        ULONG returned;
    } cases[] = {{0, STATUS_BUFFER_OVERFLOW, 0},
                 {7, STATUS_BUFFER_OVERFLOW, 0},
                 {8, STATUS_BUFFER_TOO_SMALL, 0},
                 {47, STATUS_BUFFER_TOO_SMALL, 0},
                 {48, STATUS_SUCCESS, 48}};
    for (const auto& c : cases) {
        // The buffer is refilled each round so that each refusal is judged on its own.
        std::fill(buffer.begin(), buffer.end(), 0xAB);
        const Answer answer = Get(PROPSETID_VIDCAP_DROPPEDFRAMES, 0, buffer.data(), c.size);
        EXPECT_EQ(answer.status, c.status) << c.size;
        EXPECT_EQ(answer.returned, c.returned) << c.size;
        if (c.status != STATUS_SUCCESS) {
            EXPECT_EQ(buffer, std::vector<uint8_t>(48, 0xAB)) << c.size << ": nothing written";
        }
    }
    // After the loop the buffer holds the last case's successful 48-byte answer. With no pin open
    // every counter is zero.
    const auto* record = reinterpret_cast<const KSPROPERTY_DROPPEDFRAMES_CURRENT_S*>(buffer.data());
    EXPECT_EQ(record->PictureNumber, 0);
    EXPECT_EQ(record->DropCount, 0);
    EXPECT_EQ(record->AverageFrameSize, 0u);
    // Id 1 in the dropped-frames set is refused with INVALID_PARAMETER.
    EXPECT_EQ(Get(PROPSETID_VIDCAP_DROPPEDFRAMES, 1, buffer.data(), 48).status, STATUS_INVALID_PARAMETER);
}

} // namespace
