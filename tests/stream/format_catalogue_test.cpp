// The format catalogue as start-up builds it: which ranges each camera publishes and in what
// order, their numbers, the published blocks, the colour decision, what makes a mode unusable,
// what a failing camera or pool leaves behind, frame-interval lists and the binned modes.
#include "driver_src/stream/format_catalogue.h"

#include <cstring>

#include "driver_src/controls/device_property_table.h"
#include "driver_src/device/register_map.h"
#include "driver_src/stream/data_range.h"
#include "driver_src/stream/range_queries.h"
#include "driver_src/stream/stream_parameters.h"
#include "include/zeldcam/identifiers.h"
#include "include/zeldcam/property_ids.h"
#include "tests/kit/driver_pool.h"
#include "tests/stream/stream_test_support.h"

namespace {

using namespace zeldcam::ids;
using streamtest::CatalogueOf;
using streamtest::FormatTest;
using Ranges = std::vector<std::string>;

// Adds nothing to FormatTest; the name only groups the catalogue tests.
class Catalogue : public FormatTest {};

// Each case compares the whole catalogue in publishing order, written as FOURCC and a fixed size,
// or as minimum..maximum/unit for a scalable range. The order is part of what is checked. Other
// tests address ranges by index, for example 2 for Y800 640x480 of color-f7 or 5 for Y800 800x600
// of bin-f7.
TEST_F(Catalogue, EveryCameraPublishesItsRangesInOrder) {
    struct Case {
        const char* what;
        sim::CameraProfile profile;
        Ranges expected;
    } cases[] = {
        {"colour Format_7: the Bayer coding only as RGB32 and RGB24",
         sim::LoadProfile("color-f7"),
         {"Y800 96x96..1280x960/8x8", "Y800 1280x960", "Y800 640x480", "RGB4 96x96..1280x960/8x8",
          "RGB3 96x96..1280x960/8x8", "RGB4 1280x960", "RGB3 1280x960", "RGB4 640x480", "RGB3 640x480"}},
        {"monochrome fixed modes",
         sim::LoadProfile("mono-fixed"),
         {"Y800 640x480", "Y16  640x480", "Y800 800x600", "Y800 1024x768"}},
        {"colour fixed modes of the maker's family: raw Bayer beside each 8-bit mode",
         sim::LoadProfile("yuv-fixed"),
         {"UYVY 320x240", "UYVY 640x480", "RGB3 640x480", "Y800 640x480", "BY8  640x480", "UYVY 800x600",
          "Y800 800x600", "BY8  800x600", "Y800 1280x960", "BY8  1280x960"}},
        {"monochrome Format_7 with binned modes: RGB24 before each 8-bit range, binned modes not offered",
         sim::LoadProfile("bin-f7"),
         {"RGB3 96x96..1600x1200/8x4", "Y800 96x96..1600x1200/8x4", "RGB3 1600x1200", "Y800 1600x1200",
          "RGB3 800x600", "Y800 800x600", "RGB3 1280x960", "Y800 1280x960", "RGB3 640x480", "Y800 640x480",
          "Y16  96x96..1600x1200/8x4", "Y16  1600x1200", "Y16  800x600", "Y16  1280x960", "Y16  640x480"}},
        {"odd geometry: 4x2 units, codings without FOURCC, unit = maximum, mode 7, unusable modes skipped",
         streamtest::OwnProfile("odd-geometry.json"),
         {"Y800 96x96..1024x768/4x2", "Y800 1024x768", "Y800 640x480", "UYVY 96x96..1024x768/4x2",
          "UYVY 1024x768", "UYVY 640x480", "RGB4 96x96..1024x768/4x2", "RGB3 96x96..1024x768/4x2",
          "RGB4 1024x768", "RGB3 1024x768", "RGB4 640x480", "RGB3 640x480", "Y16  640x480",
          "Y16  96x96..800x600/8x8", "Y16  800x600", "Y16  640x480"}},
        {"odd fixed modes: no rate code, reserved Format_0 Mode_7",
         streamtest::OwnProfile("fixed-odd.json"),
         {"UYVY 320x240", "Y800 640x480", "BY8  640x480", "Y800 800x600", "BY8  800x600"}},
    };
    // A fresh rig per case, so nothing one camera's discovery built can appear in the next
    // camera's list.
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::CameraRig rig(std::vector<sim::CameraProfile>{c.profile});
        ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
        EXPECT_EQ(CatalogueOf(rig.Extension()), c.expected);
    }
}

// The stream descriptor must list exactly as many formats as the catalogue holds. Each block it
// points to is the catalogue's range with FormatSize raised to 1332, followed by zeroes.
TEST_F(Catalogue, PublishedBlocksCarryEachRangeIn1332Bytes) {
    kit::CameraRig rig("color-f7");
    ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
    const DeviceExtension* device = rig.Extension();
    std::vector<uint8_t> info;
    ASSERT_EQ(rig.Host().GetStreamInfo(rig.Device(), info), STATUS_SUCCESS);
    // The buffer from GetStreamInfo starts with an HW_STREAM_DESCRIPTOR, whose StreamInfo holds
    // the format count and the pointers to the published blocks.
    const auto& stream = reinterpret_cast<const HW_STREAM_DESCRIPTOR*>(info.data())->StreamInfo;
    ASSERT_EQ(stream.NumberOfFormatArrayEntries, device->Catalogue.Count);
    for (ULONG i = 0; i < device->Catalogue.Count; ++i) {
        SCOPED_TRACE(i);
        const auto* block = reinterpret_cast<const uint8_t*>(stream.StreamFormatsArray[i]);
        KS_DATARANGE_VIDEO expected = device->Catalogue.Items[i].Range;
        // The catalogue's own copy keeps FormatSize 296 (checked in the next test); only the
        // published block claims 1332 bytes.
        expected.DataRange.FormatSize = 1332;
        EXPECT_EQ(std::memcmp(block, &expected, sizeof(expected)), 0);
        // 1332 - 296 leaves 1036 bytes after the range, all of which must be zero.
        const std::vector<uint8_t> palette(block + sizeof(expected), block + 1332);
        EXPECT_EQ(palette, std::vector<uint8_t>(1332 - sizeof(expected), 0));
    }
}

// From the first test's list, fixed-odd.json publishes UYVY 320x240 at index 0, Y800 640x480 at 1,
// its BY8 twin at 2 and Y800 800x600 at 3.
TEST_F(Catalogue, FixedRangesCarryTheirRatesSizesAndBitRates) {
    kit::CameraRig rig(std::vector<sim::CameraProfile>{streamtest::OwnProfile("fixed-odd.json")});
    ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
    const auto& items = rig.Extension()->Catalogue.Items;

    // 7.5 and 30 frames/s without 15: the fastest is the average.
    const KS_DATARANGE_VIDEO& uyvy = items[0].Range;
    // Intervals are in 100 ns units: 30 frames/s is 10,000,000 / 30 = 333333, and 7.5 frames/s is
    // 1333333.
    EXPECT_EQ(uyvy.VideoInfoHeader.AvgTimePerFrame, 333333);
    EXPECT_EQ(uyvy.ConfigCaps.MinFrameInterval, 333333);
    EXPECT_EQ(uyvy.ConfigCaps.MaxFrameInterval, 1333333);

    // Format_0 Mode_5 at 30 frames/s only.
    const KS_DATARANGE_VIDEO& y800 = items[1].Range;
    // 640 x 480 at one byte a pixel is 307200 bytes.
    EXPECT_EQ(y800.DataRange.SampleSize, 307200u);
    // 307200 bytes x 8 bits x 30 frames/s = 73,728,000. With a single rate, the minimum, the
    // maximum and the header's bit rate are all that value.
    EXPECT_EQ(y800.ConfigCaps.MinBitsPerSecond, 73728000);
    EXPECT_EQ(y800.ConfigCaps.MaxBitsPerSecond, 73728000);
    EXPECT_EQ(y800.VideoInfoHeader.dwBitRate, 73728000u);
    EXPECT_EQ(y800.VideoInfoHeader.bmiHeader.biCompression, MakeFourcc("Y800"));
    EXPECT_EQ(y800.VideoInfoHeader.bmiHeader.biSizeImage, 307200u);
    // A positive height marks the image as bottom-up.
    EXPECT_EQ(y800.VideoInfoHeader.bmiHeader.biHeight, 480) << "bottom-up";
    // The catalogue stores just the 296-byte KS_DATARANGE_VIDEO; the palette area exists only in
    // the published blocks.
    EXPECT_EQ(y800.DataRange.FormatSize, 296u);
    EXPECT_EQ(y800.ConfigCaps.OutputGranularityX, 1);

    // The raw Bayer twin has the same sizes and intervals.
    const KS_DATARANGE_VIDEO& raw = items[2].Range;
    // BY8 is published as a FOURCC subtype; only the subtype sets it apart from the Y800 range.
    EXPECT_EQ(raw.DataRange.SubFormat, FourccSubtype(MakeFourcc("BY8 ")));
    // A byte comparison of the whole ConfigCaps: sizes, intervals and bit rates are identical.
    EXPECT_EQ(std::memcmp(&raw.ConfigCaps, &y800.ConfigCaps, sizeof(raw.ConfigCaps)), 0);

    // 15 frames/s supported: always the average.
    EXPECT_EQ(items[3].Range.VideoInfoHeader.AvgTimePerFrame, 666666);
}

// The fixed modes no built-in camera offers, on one colour camera of the maker's family, each with
// rates of its own: every range carries its row's code, size and bit count, the image size they
// make, the mode's intervals (15 frames/s the average when offered, else the fastest), and the
// packet size a stream at the average rate asks of the camera.
TEST_F(Catalogue, EveryOtherFixedModeRowPublishesItsCodeSizeAndRates) {
    // One expected range per fixed mode of the inline profile below, keyed by format and mode
    // number.
    struct Row {
        ULONG format, mode;
        char fourcc[5]; // "RGB3" is published as the RGB24 subtype, without a FOURCC
        LONG width, height;
        USHORT bits;
        ULONG imageBytes;
        std::vector<LONGLONG> intervals; // slowest first
        LONGLONG average;
        ULONG packetBytes; // a stream at the average rate sends packets of this size
    };
    // imageBytes is width x height x bits / 8, for example 640 x 480 x 12 / 8 = 460800 for Y411.
    // The intervals come from the profile's rate codes: code 0 gives 5333333, and each higher code
    // halves it, down to 166666 for code 5.
    const std::vector<Row> rows = {
        {0, 0, "Y444", 160, 120, 24, 57600, {5333333, 2666666, 1333333, 666666, 333333, 166666}, 666666, 120},
        {0, 2, "Y411", 640, 480, 12, 460800, {333333}, 333333, 1920},
        {1, 1, "RGB3", 800, 600, 24, 1440000, {2666666, 1333333}, 1333333, 1500},
        {1, 3, "UYVY", 1024, 768, 16, 1572864, {666666, 333333}, 666666, 3072},
        {1, 4, "RGB3", 1024, 768, 24, 2359296, {1333333, 666666}, 666666, 4608},
        {1, 6, "Y16 ", 800, 600, 16, 960000, {5333333, 166666}, 166666, 8000},
        {1, 7, "Y16 ", 1024, 768, 16, 1572864, {666666}, 666666, 3072},
        {2, 0, "UYVY", 1280, 960, 16, 2457600, {2666666, 1333333, 666666}, 666666, 5120},
        {2, 1, "RGB3", 1280, 960, 24, 3686400, {1333333}, 1333333, 3840},
        {2, 3, "UYVY", 1600, 1200, 16, 3840000, {5333333, 2666666, 1333333, 666666}, 666666, 8000},
        {2, 4, "RGB3", 1600, 1200, 24, 5760000, {5333333, 1333333}, 1333333, 6000},
        {2, 5, "Y800", 1600, 1200, 8, 1920000, {1333333, 666666, 333333}, 666666, 4000},
        {2, 6, "Y16 ", 1280, 960, 16, 2457600, {2666666}, 2666666, 1280},
        {2, 7, "Y16 ", 1600, 1200, 16, 3840000, {1333333, 666666}, 666666, 8000},
    };
    // Each rate-code list here produces its row. For example, Format_1 Mode_6 lists codes 0 and 5,
    // so its row holds 5333333 and 166666. With no 15 frames/s its average is the fastest, 166666.
    kit::CameraRig rig(std::vector<sim::CameraProfile>{streamtest::InlineProfile(R"("fixed_formats": {
        "0": {"modes": {"0": [0, 1, 2, 3, 4, 5], "2": [4]}},
        "1": {"modes": {"1": [1, 2], "3": [3, 4], "4": [2, 3], "6": [0, 5], "7": [3]}},
        "2": {"modes": {"0": [1, 2, 3], "1": [2], "3": [0, 1, 2, 3], "4": [0, 2], "5": [2, 3, 4], "6": [1],
                        "7": [2, 3]}}})")});
    ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
    DeviceExtension* device = rig.Extension();
    // One range per mode, and the raw Bayer twin of the 8-bit one.
    ASSERT_EQ(device->Catalogue.Count, rows.size() + 1);
    for (const Row& row : rows) {
        SCOPED_TRACE("Format_" + std::to_string(row.format) + " Mode_" + std::to_string(row.mode));
        // Count serves as the not-found value. The loop stops at the first range whose mode has
        // this format and mode number.
        ULONG index = device->Catalogue.Count;
        for (ULONG i = 0; i < device->Catalogue.Count && index == device->Catalogue.Count; ++i) {
            const ModeEntry& mode = device->ModeList.Items[device->Catalogue.Items[i].ModeIndex];
            if (mode.Format == row.format && mode.Mode == row.mode)
                index = i;
        }
        ASSERT_LT(index, device->Catalogue.Count) << "not offered";
        const KS_DATARANGE_VIDEO& range = device->Catalogue.Items[index].Range;
        const KS_BITMAPINFOHEADER& bitmap = range.VideoInfoHeader.bmiHeader;
        // RGB24 modes carry the RGB24 subtype and biCompression 0 instead of a FOURCC; every other
        // row carries its FOURCC in both places.
        const bool rgb = std::string(row.fourcc) == "RGB3";
        EXPECT_EQ(range.DataRange.SubFormat,
                  rgb ? KSDATAFORMAT_SUBTYPE_RGB24 : FourccSubtype(MakeFourcc(row.fourcc)));
        EXPECT_EQ(bitmap.biCompression, rgb ? 0u : MakeFourcc(row.fourcc));
        EXPECT_EQ(bitmap.biWidth, row.width);
        EXPECT_EQ(bitmap.biHeight, row.height);
        EXPECT_EQ(range.ConfigCaps.MaxOutputSize.cx, row.width);
        EXPECT_EQ(range.ConfigCaps.MaxOutputSize.cy, row.height);
        EXPECT_EQ(bitmap.biBitCount, row.bits);
        EXPECT_EQ(bitmap.biSizeImage, row.imageBytes);
        EXPECT_EQ(range.DataRange.SampleSize, row.imageBytes);
        // Rows list intervals slowest first, so the front is the maximum interval and the back the
        // minimum.
        EXPECT_EQ(range.ConfigCaps.MaxFrameInterval, row.intervals.front());
        EXPECT_EQ(range.ConfigCaps.MinFrameInterval, row.intervals.back());
        EXPECT_EQ(range.VideoInfoHeader.AvgTimePerFrame, row.average);

        LONGLONG intervals[8] = {};
        ULONG count = 0;
        // For a fixed range the width and height passed are zero. The list holds one interval per
        // rate code, slowest first, exactly as row.intervals.
        ASSERT_EQ(GetFrameIntervalList(device, index, 0, 0, 8, intervals, &count), STATUS_SUCCESS);
        EXPECT_EQ(std::vector<LONGLONG>(intervals, intervals + count), row.intervals);

        // Fills in only the subtype and video header, as an open at the range's own size and
        // average interval would. ComputeStreamParameters reads them from the stream.
        StreamExtension stream{};
        stream.StreamFormat.DataFormat.SubFormat = range.DataRange.SubFormat;
        stream.StreamFormat.VideoInfoHeader = range.VideoInfoHeader;
        ASSERT_EQ(ComputeStreamParameters(device, &stream, index), STATUS_SUCCESS);
        EXPECT_EQ(stream.PacketBytes, row.packetBytes);
    }
}

// The first range of odd-geometry.json is Y800, scalable over 96x96..1024x768 in 4x2 units.
TEST_F(Catalogue, Format7RangesCarryTheMeasuredIntervalsAndTheModesGeometry) {
    kit::CameraRig rig(std::vector<sim::CameraProfile>{streamtest::OwnProfile("odd-geometry.json")});
    ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
    const DeviceExtension* device = rig.Extension();
    // Mode 0 reads FRAME_INTERVAL_INQ = 0, so intervals count packets: 1024x768 Mono8 is 786432
    // bytes, 384 packets of 2048 at the most, 98304 of 8 at the least.
    const KS_DATARANGE_VIDEO& scalable = device->Catalogue.Items[0].Range;
    // Each packet counts 1250 units of 100 ns, that is 125 µs. The fastest is 384 packets x 1250 =
    // 480000, and the average equals it.
    EXPECT_EQ(scalable.ConfigCaps.MinFrameInterval, 384 * 1250);
    // The slowest is 98304 packets x 1250 = 122,880,000.
    EXPECT_EQ(scalable.ConfigCaps.MaxFrameInterval, 98304LL * 1250);
    EXPECT_EQ(scalable.VideoInfoHeader.AvgTimePerFrame, 384 * 1250);
    // The minimum width is 96, the height granularity follows the unit's 2, and the header shows
    // the full 1024 width.
    EXPECT_EQ(scalable.ConfigCaps.MinOutputSize.cx, 96);
    EXPECT_EQ(scalable.ConfigCaps.OutputGranularityY, 2);
    EXPECT_EQ(scalable.VideoInfoHeader.bmiHeader.biWidth, 1024);

    // Device-wide results of Format_7 discovery: the largest mode size, whether the image position
    // can be set, and the colour flag. The flag is set by a YUV coding even without a Bayer
    // filter.
    EXPECT_TRUE(device->HasFormat7);
    EXPECT_TRUE(device->Format7PositionAdjustable) << "a 16-pixel position unit on a 1024-pixel sensor";
    EXPECT_EQ(device->Format7MaxWidth, 1024u);
    EXPECT_EQ(device->Format7MaxHeight, 768u);
    EXPECT_TRUE(device->ModelFlags & kFlagColour) << "it sends YUV";
    // Modes 4 (no register block), 5 (one position unit zero) and 6 (a size whose bit count would
    // leave 32 bits) are not in the list; modes 0 (three codings), 3 and 7 are.
    std::vector<ULONG> modes;
    for (ULONG i = 0; i < device->ModeList.Count; ++i)
        modes.push_back(device->ModeList.Items[i].Mode);
    // Mode 0 appears once for each of its three codings, then modes 3 and 7.
    EXPECT_EQ(modes, (std::vector<ULONG>{0, 0, 0, 3, 7}));
    // The fifth entry is mode 7, and its register block address is the one discovery read for that
    // mode.
    EXPECT_EQ(device->ModeList.Items[4].CsrAddress, 0xF0F02700u) << "mode 7's register block";
}

// The mode's unit equals its maximum size, so each case yields only fixed 640x480 ranges, no
// scalable one.
TEST_F(Catalogue, TheColourFilterDecidesWhatARawModeBecomes) {
    const std::string mode = R"("max_image_size": [640, 480], "unit_size": [640, 480], "color_codings": ["Raw8"],
                                "packet": {"unit": 64, "max": 4096}, )";
    struct Case {
        const char* what;
        std::string filter;
        Ranges expected;
        bool colour;
    } cases[] = {
        {"green-blue first", R"("color_filter": "GBRG")", {"RGB4 640x480", "RGB3 640x480"}, true},
        {"an unreadable filter: monochrome", R"("color_filter": "fail")", {"RGB3 640x480", "Y800 640x480"}, false},
    };
    // Raw8 with a readable filter becomes RGB32 and then RGB24. With an unreadable filter the mode
    // is handled as monochrome, giving RGB24 before Y800, the order bin-f7 shows for its 8-bit
    // ranges.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::CameraRig rig(std::vector<sim::CameraProfile>{streamtest::Format7Profile(mode + c.filter)});
        ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
        EXPECT_EQ(CatalogueOf(rig.Extension()), c.expected);
        // The device's colour flag follows the same decision as the ranges.
        EXPECT_EQ((rig.Extension()->ModelFlags & kFlagColour) != 0, c.colour);
    }
}

TEST_F(Catalogue, Format7TakesPrecedenceAndFixedModesStandInWhenNoFormat7ModeIsUsable) {
    // A single fixed mode, Format_0 Mode_5 at rate code 4, which the fixed-mode table above maps
    // to 333333.
    const std::string fixed = R"(, "fixed_formats": {"0": {"modes": {"5": [4]}}})";
    const std::string mode = R"("max_image_size": [640, 480], "unit_size": [8, 8], "color_codings": ["Mono8"],
                                "packet": {"unit": 64, "max": 4096})";
    {
        // With a usable Format_7 mode, the fixed Y800 640x480 mode is not published. The list
        // holds only Format_7's scalable pair and its full-size fixed pair.
        kit::CameraRig rig(std::vector<sim::CameraProfile>{streamtest::Format7Profile(mode, fixed, "0x01")});
        ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
        EXPECT_EQ(CatalogueOf(rig.Extension()), (Ranges{"RGB3 96x96..640x480/8x8", "Y800 96x96..640x480/8x8",
                                                        "RGB3 640x480", "Y800 640x480"}));
    }
    {
        // No colour codings at all leave the only Format_7 mode unusable.
        const std::string unusable = fixed + R"(, "registers": {"F7_0.COLOR_CODING_INQ": "0x00000000"})";
        kit::CameraRig rig(std::vector<sim::CameraProfile>{streamtest::Format7Profile(mode, unusable, "0x01")});
        ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
        // Only then does the fixed mode take its place, and HasFormat7 stays false.
        EXPECT_EQ(CatalogueOf(rig.Extension()), (Ranges{"Y800 640x480"}));
        EXPECT_FALSE(rig.Extension()->HasFormat7);
    }
}

TEST_F(Catalogue, ACameraThatFailsDiscoveryFailsStartUpAndLeavesNothing) {
    // A usable Format_7 mode; each case breaks it through one register value, one register fault
    // or one behaviour of the mode.
    const std::string mode = R"("max_image_size": [640, 480], "unit_size": [8, 8], "color_codings": ["Mono8"],
                                "packet": {"unit": 64, "max": 4096})";
    struct Case {
        const char* what;
        std::string modeExtra;   // added to the Format_7 mode
        std::string cameraExtra; // added to the camera
        NTSTATUS expected;
    } cases[] = {
        {"a failing MAX_IMAGE_SIZE_INQ", "",
         R"(, "faults": {"registers": [{"register": "F7_0.MAX_IMAGE_SIZE_INQ"}]})", STATUS_DEVICE_DATA_ERROR},
        {"a failing COLOR_CODING_INQ", "",
         R"(, "faults": {"registers": [{"register": "F7_0.COLOR_CODING_INQ"}]})", STATUS_DEVICE_DATA_ERROR},
        {"packet parameters whose maximum is no multiple of the unit", "",
         R"(, "registers": {"F7_0.PACKET_PARA_INQ": "0x00400FF0"})", STATUS_INVALID_PARAMETER},
        {"no bytes in a frame", "", R"(, "registers": {"F7_0.TOTAL_BYTES_LO_INQ": "0x00000000"})",
         STATUS_FAIL_CHECK},
        {"more bytes in a frame than 32 bits hold", "", R"(, "registers": {"F7_0.TOTAL_BYTES_HI_INQ": "0x00000001"})",
         STATUS_FAIL_CHECK},
        {"a setting the camera flags as wrong", R"(, "error_flag_1": true)", "", STATUS_INVALID_PARAMETER},
        {"Setting_1 never clears", R"(, "value_setting": "stuck")", "", STATUS_IO_TIMEOUT},
    };
    // The pool block count is read before the rig exists and compared after the failing Start,
    // while the rig is still alive. Everything the failed start allocated must therefore already
    // be freed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = kit::DriverPoolBlocks();
        {
            kit::CameraRig rig(
                std::vector<sim::CameraProfile>{streamtest::Format7Profile(mode + c.modeExtra, c.cameraExtra)});
            EXPECT_EQ(rig.Start(), c.expected);
            EXPECT_EQ(kit::DriverPoolBlocks(), before);
        }
    }
    {
        // The fixed-mode failure is checked by its status alone.
        SCOPED_TRACE("a failing V_RATE_INQ of a fixed mode");
        kit::CameraRig rig(std::vector<sim::CameraProfile>{streamtest::InlineProfile(
            R"("fixed_formats": {"0": {"modes": {"5": [4]}}},
               "faults": {"registers": [{"register": "V_RATE_INQ_0_5"}]})")});
        EXPECT_EQ(rig.Start(), STATUS_DEVICE_DATA_ERROR);
    }
}

TEST_F(Catalogue, FrameIntervalListsAnswerSizeQueriesAndRefuseSizesTheRangeLacks) {
    kit::CameraRig rig(std::vector<sim::CameraProfile>{sim::LoadProfile("mono-fixed"),
                                                        streamtest::OwnProfile("odd-geometry.json")});
    // Each camera starts by index: Extension(0) is mono-fixed, Extension(1) is odd-geometry.
    ASSERT_EQ(rig.Start(0), STATUS_SUCCESS);
    ASSERT_EQ(rig.Start(1), STATUS_SUCCESS);
    LONGLONG intervals[8] = {};
    ULONG count = 0;

    // A fixed mode: its rates, slowest first, whatever the size.
    DeviceExtension* fixed = rig.Extension(0);
    // A null buffer of capacity 0 is a size query. It answers STATUS_BUFFER_OVERFLOW and sets
    // count to the number needed: 4, the four rates of Y800 640x480.
    EXPECT_EQ(GetFrameIntervalList(fixed, 0, 0, 0, 0, nullptr, &count), STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(count, 4u);
    // A buffer too small for all intervals fails with STATUS_BUFFER_TOO_SMALL and still reports
    // the 4 needed.
    EXPECT_EQ(GetFrameIntervalList(fixed, 0, 640, 480, 3, intervals, &count), STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(GetFrameIntervalList(fixed, 0, 640, 480, 8, intervals, &count), STATUS_SUCCESS);
    EXPECT_EQ(std::vector<LONGLONG>(intervals, intervals + count),
              (std::vector<LONGLONG>{1333333, 666666, 333333, 166666}));
    // mono-fixed publishes four ranges, so index 4 is one past the last.
    EXPECT_EQ(GetFrameIntervalList(fixed, 4, 640, 480, 8, intervals, &count), STATUS_INVALID_PARAMETER);

    // A Format_7 range: one interval per usable packet size, shortest first.
    DeviceExtension* scalable = rig.Extension(1);
    // One interval per packet size: sizes 8 to 2048 in steps of 8 give 2048 / 8 = 256.
    EXPECT_EQ(GetFrameIntervalList(scalable, 0, 96, 96, 0, nullptr, &count), STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(count, 256u) << "packets of 8 to 2048 bytes";
    std::vector<LONGLONG> all(count);
    EXPECT_EQ(GetFrameIntervalList(scalable, 0, 96, 96, count, all.data(), &count), STATUS_SUCCESS);
    // 96 x 96 Mono8 is 9216 bytes. 9216 / 2048 = 4.5, rounded up to 5 packets of 1250 units each.
    EXPECT_EQ(all.front(), 5 * 1250) << "9216 bytes in 2048-byte packets";
    // 9216 / 8 = 1152 packets, the longest interval; the list is ascending between the two.
    EXPECT_EQ(all.back(), 1152 * 1250) << "in 8-byte packets";
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));

    // Sizes off the range are refused before the camera is touched.
    for (auto [width, height] : {std::pair{98u, 96u}, {96u, 97u}, {1028u, 768u}, {92u, 96u}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        // Clearing the log makes the write count cover this query only.
        rig.Bus().ClearLog();
        EXPECT_EQ(GetFrameIntervalList(scalable, 0, width, height, 0, nullptr, &count), STATUS_INVALID_PARAMETER);
        // No async write means the size was refused before anything was written to the camera.
        EXPECT_EQ(rig.Bus().RequestCount(REQUEST_ASYNC_WRITE), 0u);
    }
}

// Which items are supported follows discovery. The position items need an adjustable Format_7
// mode, binning needs binned modes, and the fixed-only camera gets neither.
TEST_F(Catalogue, TheFormat7PlacementItemsAreOfferedByWhatTheCatalogueFound) {
    struct Case {
        const char* profile;
        bool position, binning;
    } cases[] = {{"color-f7", true, false}, {"bin-f7", true, true}, {"mono-fixed", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        kit::CameraRig rig(c.profile);
        ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
        // An item counts as offered only if it exists and both get and set are supported.
        const auto supported = [&](ULONG id) {
            const KSPROPERTY_ITEM* item = FindDeviceProperty(rig.Extension(), PROPSETID_ORVEX_CONTROL, id);
            return item && item->GetSupported && item->SetSupported;
        };
        EXPECT_EQ(supported(kControlImageLeft), c.position);
        EXPECT_EQ(supported(kControlImageTop), c.position);
        EXPECT_EQ(supported(kControlCentreImage), c.position);
        EXPECT_EQ(supported(kControlBinning), c.binning);
        // CentreImage starts true on every camera here, with or without Format_7.
        EXPECT_TRUE(rig.Extension()->CentreImage);
    }
}

TEST_F(Catalogue, BinningSelectsTheBinnedModeOfTheSameCodingThatHoldsTheSize) {
    kit::CameraRig rig("bin-f7");
    ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
    const DeviceExtension* device = rig.Extension();
    ASSERT_TRUE(device->BinningCapable);
    // y16 is the index of the scalable Y16 range; own is the mode that range maps to without
    // binning.
    const ULONG y16 = streamtest::RangeIndexOf(device, "Y16  96x96..1600x1200/8x4");
    const auto modeOf = [&](ULONG index) {
        const ModeEntry& mode = device->ModeList.Items[index];
        return std::pair{mode.Mode, mode.Fourcc};
    };
    const ULONG own = device->Catalogue.Items[y16].ModeIndex;
    // RangeToModeIndex takes the range, the output size and the binning factor. 800x600 at factor
    // 2 resolves to mode 1 with the same Y16 coding, and 400x300 at factor 4 to mode 2.
    EXPECT_EQ(modeOf(RangeToModeIndex(device, y16, 800, 600, 2)), std::pair(1u, MakeFourcc("Y16 ")));
    EXPECT_EQ(modeOf(RangeToModeIndex(device, y16, 400, 300, 4)), std::pair(2u, MakeFourcc("Y16 ")));
    // Every fallback returns the range's own mode rather than an error.
    EXPECT_EQ(RangeToModeIndex(device, y16, 1600, 1200, 2), own) << "too large for the binned mode";
    EXPECT_EQ(RangeToModeIndex(device, y16, 400, 300, 3), own) << "no mode bins by 3";
    // Factor 1 means no binning, so the range's own mode.
    EXPECT_EQ(RangeToModeIndex(device, y16, 400, 300, 1), own);
}

// Calls FillVideoDataRange directly, outside any rig.
TEST(DataRange, BitRatesBeyond32BitsSaturate) {
    alignas(8) KS_DATARANGE_VIDEO range;
    // 4096x4096 RGB32 at one unit of 100 ns: 2^29 bits a frame, ten million frames a second.
    FillVideoDataRange(&range, KSDATAFORMAT_SUBTYPE_RGB32, 4096, 4096, 32, 1, 1, 333333);
    // 2^29 bits at 10,000,000 frames/s far exceeds 32 bits. The value is clamped to 0xFFFFFFFF
    // instead of wrapping.
    EXPECT_EQ(ULONG(range.ConfigCaps.MaxBitsPerSecond), 0xFFFFFFFFu);
    EXPECT_EQ(range.VideoInfoHeader.dwBitRate, 0xFFFFFFFFu);
    // 2^29 x 30 is about 1.6 x 10^10, still beyond 2^32, so the minimum saturates too.
    EXPECT_EQ(ULONG(range.ConfigCaps.MinBitsPerSecond), 0xFFFFFFFFu) << "2^29 bits at 30 frames/s";
    // SampleSize does not saturate: 4096 x 4096 x 4 = 67,108,864 bytes fits in 32 bits.
    EXPECT_EQ(range.DataRange.SampleSize, 4096u * 4096 * 4);
    EXPECT_EQ(range.VideoInfoHeader.bmiHeader.biCompression, 0u) << "RGB carries no FOURCC";
    // All intervals zero: the expected header bit rate is 640 x 480 x 32 x 30 / 1000 = 294912.
    FillVideoDataRange(&range, KSDATAFORMAT_SUBTYPE_RGB32, 640, 480, 32, 0, 0, 0);
    EXPECT_EQ(range.VideoInfoHeader.dwBitRate, 640u * 480 * 32 * 30 / 1000) << "no interval: the rate factor 30";
}

} // namespace
