// Negotiation through the stream class: data intersections from published and altered ranges, the
// match of the format a pin is opened with, and the stream parameters the open derives from it.
#include "driver_src/stream/format_negotiation.h"

#include <cstring>

#include "driver_src/stream/stream_parameters.h"
#include "driver_src/stream/video_format_tables.h"
#include "tests/stream/stream_test_support.h"

namespace {

using streamtest::Bytes;
using streamtest::ClientRange;
using streamtest::FormatTest;
using streamtest::HeaderOf;

// One intersection's outcome: the status, the byte count the driver reported and the buffer it
// wrote into.
struct Intersection {
    NTSTATUS status;
    ULONG bytes;
    Bytes format;
    // Views the buffer as the 1188-byte answer format; meaningful only after a successful call
    // with a buffer at least that large.
    const KS_DATAFORMAT_VIDEOINFO_PALETTE& Result() const {
        return *reinterpret_cast<const KS_DATAFORMAT_VIDEOINFO_PALETTE*>(format.data());
    }
};

// The output buffer is filled with 0xCD so bytes the driver leaves alone stay recognisable. A
// buffer size of 0 is a size query, and stream picks the pin.
Intersection Intersect(kit::CameraRig& rig, const Bytes& range, size_t buffer = 1188, ULONG stream = 0) {
    Intersection result{0, 0, Bytes(buffer, 0xCD)};
    result.status =
        rig.Host().DataIntersection(rig.Device(), stream, reinterpret_cast<const KSDATARANGE*>(range.data()),
                                    result.format, &result.bytes);
    return result;
}

// The open the way the pin does it: match, then the parameters from the matched range.
NTSTATUS Open(DeviceExtension* device, const Bytes& format, StreamExtension* stream) {
    ULONG index = 0;
    // Returns STATUS_INVALID_PARAMETER when no range accepts the format, before anything is copied
    // into the stream.
    if (!MatchOpenFormat(device, reinterpret_cast<const KSDATAFORMAT*>(format.data()), &index))
        return STATUS_INVALID_PARAMETER;
    // The format is copied into the stream first because ComputeStreamParameters reads it from
    // there. format must hold at least sizeof(StreamFormat) bytes.
    std::memcpy(&stream->StreamFormat, format.data(), sizeof(stream->StreamFormat));
    return ComputeStreamParameters(device, stream, index);
}

// Packs the first four characters little-endian, the first character in the low byte, so "BA81"
// puts 'B' in bits 0 to 7.
ULONG FourccOf(const std::string& text) {
    ULONG code = 0;
    for (size_t i = 0; i < 4; ++i)
        code |= ULONG(UCHAR(text[i])) << (8 * i);
    return code;
}

class Negotiation : public FormatTest {};

// A round trip for every published range of six cameras: a client copy of the range intersects to
// the range's own format, and that format opens.
TEST_F(Negotiation, EveryPublishedRangeIntersectsToItsOwnFormatAndOpens) {
    std::vector<sim::CameraProfile> cameras;
    for (const char* name : {"color-f7", "mono-fixed", "yuv-fixed", "bin-f7"})
        cameras.push_back(sim::LoadProfile(name));
    cameras.push_back(streamtest::OwnProfile("odd-geometry.json"));
    cameras.push_back(streamtest::OwnProfile("fixed-odd.json"));
    for (const sim::CameraProfile& camera : cameras) {
        kit::CameraRig rig(std::vector<sim::CameraProfile>{camera});
        ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
        DeviceExtension* device = rig.Extension();
        for (ULONG i = 0; i < device->PublishedRangeCount; ++i) {
            SCOPED_TRACE(camera.name + " range " + std::to_string(i));
            // ClientRange is published range i as a client would send it.
            const Bytes range = ClientRange(device, i);
            const KS_DATARANGE_VIDEO& ours = device->Catalogue.Items[i].Range;
            const Intersection answer = Intersect(rig, range);
            ASSERT_EQ(answer.status, STATUS_SUCCESS);
            // 1188 is a 64-byte KSDATAFORMAT, an 88-byte KS_VIDEOINFOHEADER and 1036 bytes of
            // palette area.
            EXPECT_EQ(answer.bytes, 1188u);
            const KS_DATAFORMAT_VIDEOINFO_PALETTE& format = answer.Result();
            EXPECT_EQ(format.DataFormat.FormatSize, 1188u);
            EXPECT_EQ(format.DataFormat.SubFormat, ours.DataRange.SubFormat);
            EXPECT_EQ(format.VideoInfo.AvgTimePerFrame, ours.VideoInfoHeader.AvgTimePerFrame);
            // 40 bytes is the bitmap header, compared byte for byte.
            EXPECT_EQ(std::memcmp(&format.VideoInfo.bmiHeader, &ours.VideoInfoHeader.bmiHeader, 40), 0);
            EXPECT_EQ(format.DataFormat.SampleSize, ours.DataRange.SampleSize);
            EXPECT_EQ(std::vector<uint8_t>(answer.format.begin() + 64 + 88, answer.format.end()),
                      std::vector<uint8_t>(1188 - 64 - 88, 0))
                << "the palette area is cleared";

            StreamExtension stream{};
            ASSERT_EQ(Open(device, answer.format, &stream), STATUS_SUCCESS);
            EXPECT_EQ(stream.OutputFourcc, FourccFromSubtype(ours.DataRange.SubFormat));
            EXPECT_EQ(std::pair(stream.OutputWidth, stream.OutputHeight),
                      std::pair(ULONG(ours.VideoInfoHeader.bmiHeader.biWidth),
                                ULONG(ours.VideoInfoHeader.bmiHeader.biHeight)));
            EXPECT_NE(stream.PacketBytes, 0u);
            // BufferCount is three times the buffers a frame needs plus three, as in the
            // receive-buffer cases. So all buffers but three, split in three, must cover one
            // camera frame.
            EXPECT_GE(ULONGLONG(device->Isoch.BufferBytes) * (device->Isoch.BufferCount - 3) / 3,
                      stream.CameraFrameBytes)
                << "the buffers hold three frames";
        }
    }
}

// Each offset lies in ConfigCaps, bytes 80 to 207 of the range: 64 bytes of header and 16 of flags
// come first, then the 128 bytes of caps. One flipped bit anywhere there prevents a match.
TEST_F(Negotiation, OnlyAnExactCopyOfTheCapabilitiesMatches) {
    kit::CameraRig rig("color-f7");
    ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
    for (size_t offset : {80u, 100u, 150u, 184u, 207u}) {
        SCOPED_TRACE(offset);
        Bytes range = ClientRange(rig.Extension(), 0);
        range[offset] ^= 1;
        EXPECT_EQ(Intersect(rig, range).status, STATUS_NO_MATCH);
    }
}

// Range 0 of color-f7 is Y800, 96x96..1280x960 in 8x8 units.
TEST_F(Negotiation, ScalableRangesTakeSizesOnTheirGranularityInEitherRowOrder) {
    kit::CameraRig rig("color-f7");
    ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
    struct Case {
        LONG width, height;
        NTSTATUS expected;
    } cases[] = {
        {648, 480, STATUS_SUCCESS}, {650, 480, STATUS_NO_MATCH},  {96, 96, STATUS_SUCCESS},
        {88, 96, STATUS_NO_MATCH},  {1288, 960, STATUS_NO_MATCH}, {648, -480, STATUS_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Bytes range = ClientRange(rig.Extension(), 0);
        // 648 is a multiple of 8 and 650 is not; 88 is below 96 and 1288 above 1280. A negative
        // height asks for top-down rows and is accepted.
        HeaderOf(range).bmiHeader.biWidth = c.width;
        HeaderOf(range).bmiHeader.biHeight = c.height;
        const Intersection answer = Intersect(rig, range);
        EXPECT_EQ(answer.status, c.expected);
        if (NT_SUCCESS(answer.status)) {
            // Y800 has one byte a pixel, so SampleSize is width x |height|, for example 648 x 480
            // = 311040.
            EXPECT_EQ(answer.Result().DataFormat.SampleSize, ULONG(c.width * std::abs(c.height)));
            // The answer keeps the sign of the requested height.
            EXPECT_EQ(answer.Result().VideoInfo.bmiHeader.biHeight, c.height);
        }
    }
}

TEST_F(Negotiation, FrameIntervalsAreBroughtWithinWhatTheCameraDoes) {
    kit::CameraRig rig(kit::Profiles{"yuv-fixed", "color-f7"});
    ASSERT_EQ(rig.Start(0), STATUS_SUCCESS);
    ASSERT_EQ(rig.Start(1), STATUS_SUCCESS);
    // Intersects one range with only AvgTimePerFrame changed and returns the interval the answer
    // carries.
    const auto intervalFor = [&](size_t camera, ULONG rangeIndex, LONGLONG asked) {
        Bytes range = ClientRange(rig.Extension(camera), rangeIndex);
        HeaderOf(range).AvgTimePerFrame = asked;
        Intersection answer{0, 0, Bytes(1188)};
        EXPECT_EQ(rig.Host().DataIntersection(rig.Device(camera), 0,
                                              reinterpret_cast<KSDATARANGE*>(range.data()), answer.format,
                                              &answer.bytes),
                  STATUS_SUCCESS);
        return answer.Result().VideoInfo.AvgTimePerFrame;
    };
    // UYVY 320x240 at 7.5 to 30 frames/s, 15 on average.
    EXPECT_EQ(intervalFor(0, 0, 400000), 400000) << "within the range: kept";
    // A fixed range does not clamp. An interval outside 333333..1333333 is replaced by the range's
    // average, 666666.
    EXPECT_EQ(intervalFor(0, 0, 200000), 666666) << "outside: the range's own";
    // 1333334 is one unit slower than 7.5 frames/s, so it is outside as well.
    EXPECT_EQ(intervalFor(0, 0, 1333334), 666666);
    // Y800 640x480 of color-f7 reaches 47500 at the most and 96000000 at the least.
    EXPECT_EQ(intervalFor(1, 2, 10000), 47500) << "raised to the shortest";
    EXPECT_EQ(intervalFor(1, 2, 1000000000), 96000000) << "lowered to the longest";
    EXPECT_EQ(intervalFor(1, 2, 333333), 333333);
}

TEST_F(Negotiation, AnIntersectionWhileRunningKeepsTheIntervalAndLeavesTheCameraAlone) {
    kit::CameraRig rig("color-f7");
    ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
    DeviceExtension* device = rig.Extension();
    // Marks the stream running while holding Format7Mutex.
    AcquireMutex(&device->Format7Mutex);
    device->StreamRunning = TRUE;
    ReleaseMutex(&device->Format7Mutex);
    rig.Bus().ClearLog();
    Bytes range = ClientRange(device, 0);
    HeaderOf(range).bmiHeader.biWidth = 648;
    HeaderOf(range).AvgTimePerFrame = 10000;
    const Intersection answer = Intersect(rig, range);
    ASSERT_EQ(answer.status, STATUS_SUCCESS);
    // While running, the asked 10000 is kept although it is below color-f7's shortest 47500, and
    // nothing is written to the camera.
    EXPECT_EQ(answer.Result().VideoInfo.AvgTimePerFrame, 10000);
    EXPECT_EQ(rig.Bus().RequestCount(REQUEST_ASYNC_WRITE), 0u);
}

TEST_F(Negotiation, BuffersAreSizedAskedForAndRefusedAsKernelStreamingExpects) {
    kit::CameraRig rig("color-f7");
    ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
    // Range 1 of color-f7 is the fixed Y800 1280x960 range.
    const Bytes range = ClientRange(rig.Extension(), 1);
    // With a buffer of 0 bytes the driver answers STATUS_BUFFER_OVERFLOW and reports the 1188
    // bytes needed; one byte fewer is STATUS_BUFFER_TOO_SMALL.
    Intersection query = Intersect(rig, range, 0);
    EXPECT_EQ(query.status, STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(query.bytes, 1188u);
    EXPECT_EQ(Intersect(rig, range, 1187).status, STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(Intersect(rig, range, 1188, 1).status, STATUS_NOT_IMPLEMENTED);
    const Intersection larger = Intersect(rig, range, 2000);
    EXPECT_EQ(larger.status, STATUS_SUCCESS);
    // Byte 1188 still holds the 0xCD fill, so no more than 1188 bytes were written.
    EXPECT_EQ(larger.format[1188], 0xCD) << "nothing written past the format";
}

TEST_F(Negotiation, MalformedClientRangesMatchNothingAndOversizedHeadersAreRefused) {
    kit::CameraRig rig("color-f7");
    ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
    const DeviceExtension* device = rig.Extension();
    // 296 bytes is a video range and 64 a range header. So 295 is merely no match, while 63 is
    // refused outright. The bitmap header starts at byte 256 of a range, so 200 bytes reach 456,
    // past 400. In the answer it starts at byte 112, so 112 + 1076 = 1188 is the largest that
    // fits, and 1100 is refused.
    struct Case {
        const char* what;
        size_t formatSize;
        ULONG biSize;
        NTSTATUS expected;
    } cases[] = {
        {"shorter than a video range", 295, 40, STATUS_NO_MATCH},
        {"shorter than a range header", 63, 40, STATUS_INVALID_PARAMETER},
        {"a bitmap header below 40 bytes", 1332, 39, STATUS_NO_MATCH},
        {"a header longer than the range holding it", 400, 200, STATUS_NO_MATCH},
        {"a header the 1188-byte answer cannot carry", 2000, 1100, STATUS_INVALID_PARAMETER},
        {"the largest header that fits", 2000, 1076, STATUS_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // ClientRange builds a range of formatSize bytes. biSize is written only when the range is
        // long enough to hold the video header.
        Bytes range = ClientRange(device, 1, c.formatSize);
        if (c.formatSize >= sizeof(KS_DATARANGE_VIDEO))
            HeaderOf(range).bmiHeader.biSize = c.biSize;
        EXPECT_EQ(Intersect(rig, range).status, c.expected);
    }
}

TEST_F(Negotiation, AnOpenFormatMatchesOnlyWithAnImageSizeThatHoldsItsFrame) {
    kit::CameraRig rig("color-f7");
    ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
    const DeviceExtension* device = rig.Extension();
    // Intersects the Y800 640x480 range published at index 2.
    const Intersection answer = Intersect(rig, ClientRange(device, 2)); // Y800 640x480
    ASSERT_EQ(answer.status, STATUS_SUCCESS);
    // biSizeImage must hold 640 x 480 = 307200 bytes; more is accepted, less is not. A top-down
    // height is refused here although intersection accepts negative heights. FormatSize 151 is one
    // byte short of the 152-byte format with its video header. Setting rcSource asks for a crop
    // and is refused.
    struct Case {
        const char* what;
        std::function<void(KS_DATAFORMAT_VIDEOINFOHEADER&)> change;
        bool matches;
    } cases[] = {
        {"as intersected", [](auto&) {}, true},
        {"one byte short", [](auto& f) { f.VideoInfoHeader.bmiHeader.biSizeImage = 307199; }, false},
        {"larger", [](auto& f) { f.VideoInfoHeader.bmiHeader.biSizeImage = 400000; }, true},
        {"top-down", [](auto& f) { f.VideoInfoHeader.bmiHeader.biHeight = -480; }, false},
        // Sizes that would wrap everything the stream derives from them, even with an image size
        // that holds anything.
        {"top-down, any image size",
         [](auto& f) {
             f.VideoInfoHeader.bmiHeader.biHeight = -480;
             f.VideoInfoHeader.bmiHeader.biSizeImage = 0xFFFFFFFF;
         },
         false},
        {"no rows, any image size",
         [](auto& f) {
             f.VideoInfoHeader.bmiHeader.biHeight = 0;
             f.VideoInfoHeader.bmiHeader.biSizeImage = 0xFFFFFFFF;
         },
         false},
        {"shorter than its record", [](auto& f) { f.DataFormat.FormatSize = 151; }, false},
        {"another subtype", [](auto& f) { f.DataFormat.SubFormat = KSDATAFORMAT_SUBTYPE_RGB24; }, false},
        {"cropped", [](auto& f) { f.VideoInfoHeader.rcSource.right = 640; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes format = answer.format;
        c.change(*reinterpret_cast<KS_DATAFORMAT_VIDEOINFOHEADER*>(format.data()));
        // 99 is no valid index, so a match that left index untouched would show.
        ULONG index = 99;
        EXPECT_EQ(MatchOpenFormat(device, reinterpret_cast<const KSDATAFORMAT*>(format.data()), &index),
                  c.matches);
        if (c.matches) {
            // 640x480 Y800 fits range 0, Y800 96x96..1280x960, which is tried before the fixed
            // range 2.
            EXPECT_EQ(index, 0u) << "the first range that accepts it: the scalable one";
        }
    }
}

TEST_F(Negotiation, StreamParametersFollowTheMatchedRangeTheRateAndTheBinning) {
    kit::CameraRig rig(kit::Profiles{"mono-fixed", "color-f7", "bin-f7"});
    for (size_t i = 0; i < 3; ++i)
        ASSERT_EQ(rig.Start(i), STATUS_SUCCESS);
    // Rate codes follow the interval: 333333 gives code 4 and 666666 code 3. 1100000 lies 233333
    // from 1333333 and 433334 from 666666, so it gets code 2. Packet bytes halve with each lower
    // code: 1280, 640, 320. For Format_7, 640x480 Bayer is 307200 bytes; 307200 / 8192 = 37.5, so
    // 38 packets, and 38 packets hold it from 8085 bytes up. Output lines are 1280 x 4 = 5120 for
    // RGB32 and 640 x 3 = 1920 for RGB24.
    struct Case {
        const char* what;
        size_t camera;
        ULONG range;
        LONGLONG interval; // asked for; -1 keeps the range's
        ULONG binning;
        ULONG rateCode, packetBytes; // 0: any packet size of 38 packets a frame
        const char* cameraFourcc;
        ULONG cameraLineBytes;
        LONG outputLineBytes;
        bool conversion;
        ULONG mode; // the IIDC mode number delivering it
    } cases[] = {
        {"Y800 640x480 at 30 frames/s", 0, 0, 333333, 1, 4, 1280, "Y800", 640, 640, false, 5},
        {"at 15 frames/s", 0, 0, 666666, 1, 3, 640, "Y800", 640, 640, false, 5},
        {"no interval: the range's own", 0, 0, 0, 1, 3, 640, "Y800", 640, 640, false, 5},
        {"an interval no rate gives: the nearest", 0, 0, 1100000, 1, 2, 320, "Y800", 640, 640, false, 5},
        {"Format_7 RGB32 from Bayer", 1, 5, -1, 1, 0, 8192, "BA81", 1280, 5120, true, 0},
        // 38 packets of any size from 8085 to 8192 bytes give 640x480 its shortest interval.
        {"Format_7 RGB24 at 640x480", 1, 8, -1, 1, 0, 0, "BA81", 640, 1920, true, 0},
        {"2x2 binning: the binned mode", 2, 5, -1, 2, 0, 8192, "Y800", 800, 800, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceExtension* device = rig.Extension(c.camera);
        // The factor is set before intersecting and reset to 1 at the end of each case, so it does
        // not carry into the next case.
        device->BinningFactor = c.binning;
        Bytes range = ClientRange(device, c.range);
        if (c.interval >= 0)
            HeaderOf(range).AvgTimePerFrame = c.interval;
        Intersection answer{0, 0, Bytes(1188)};
        ASSERT_EQ(rig.Host().DataIntersection(rig.Device(c.camera), 0,
                                              reinterpret_cast<KSDATARANGE*>(range.data()), answer.format,
                                              &answer.bytes),
                  STATUS_SUCCESS);
        if (c.interval >= 0) // the open takes whatever interval the client asks for
            reinterpret_cast<KS_DATAFORMAT_VIDEOINFOHEADER*>(answer.format.data())
                ->VideoInfoHeader.AvgTimePerFrame = c.interval;
        StreamExtension stream{};
        ASSERT_EQ(Open(device, answer.format, &stream), STATUS_SUCCESS);
        EXPECT_EQ(stream.RateCode, c.rateCode);
        if (c.packetBytes != 0) {
            EXPECT_EQ(stream.PacketBytes, c.packetBytes);
        } else {
            // Frame bytes divided by packet bytes, rounded up, must come to 38 packets.
            EXPECT_EQ((stream.CameraFrameBytes + stream.PacketBytes - 1) / stream.PacketBytes, 38u);
        }
        EXPECT_EQ(stream.CameraFourcc, FourccOf(c.cameraFourcc));
        EXPECT_EQ(stream.CameraLineBytes, c.cameraLineBytes);
        EXPECT_EQ(stream.OutputLineBytes, c.outputLineBytes);
        EXPECT_EQ(stream.NeedsConversion, c.conversion);
        EXPECT_EQ(device->ModeList.Items[stream.ModeIndex].Mode, c.mode);
        // The open also records the packet size in the device's isochronous settings.
        EXPECT_EQ(device->Isoch.PacketBytes, stream.PacketBytes);
        device->BinningFactor = 1;
    }
    // Count is one past the last range, so this index is refused.
    StreamExtension stream{};
    EXPECT_EQ(ComputeStreamParameters(rig.Extension(0), &stream, rig.Extension(0)->Catalogue.Count),
              STATUS_INVALID_PARAMETER);
}

TEST(ReceiveBuffers, AreAsLargeAsAFrameOrAsTheHostsDmaLimitAllows) {
    // Buffers hold whole packets: 307200 / 1000 needs 308 packets, 308000 bytes. Counts are three
    // times the buffers a frame needs, plus three. That gives 6 when one buffer holds the frame,
    // 18 for 307200 / 61440 = 5 buffers, 21 when 61200-byte buffers need 6, and 117 when 8192-byte
    // buffers need 38.
    struct Case {
        const char* what;
        ULONGLONG maxDma;
        ULONG frame, packet;
        ULONG bufferBytes, bufferCount;
    } cases[] = {
        {"a frame that fits: whole packets, six buffers", 16 << 20, 307200, 1280, 307200, 6},
        {"rounded up to whole packets", 16 << 20, 307200, 1000, 308000, 6},
        {"a host that sets no limit", 0x80001000, 50 << 20, 4096, 50 << 20, 6},
        {"a 64 KiB limit, 1280-byte packets", 0x10000, 307200, 1280, 61440, 18},
        {"a 64 KiB limit, 1200-byte packets", 0x10000, 307200, 1200, 61200, 21},
        {"a limit below one packet: one packet a buffer", 0x2000, 307200, 8192, 8192, 117},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // PlanReceiveBuffers takes the host's DMA limit, the frame bytes and the packet bytes.
        const ReceiveBufferPlan plan = PlanReceiveBuffers(c.maxDma, c.frame, c.packet);
        EXPECT_EQ(plan.BufferBytes, c.bufferBytes);
        EXPECT_EQ(plan.BufferCount, c.bufferCount);
    }
}

} // namespace
