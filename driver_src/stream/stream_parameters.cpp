/*
 * Turns the format a pin was opened with into camera programming and a receive plan.
 * SetFormatFields copies the size and output FOURCC and finds the camera mode. ChooseTransfer
 * picks the rate code and packet size, handing Format_7 to ChooseFormat7PacketSize.
 * ComputeStreamParameters then sizes a camera frame and plans the buffers. Results go into the
 * stream's read-only format fields and into device->Isoch, which OpenUnderMutex fills before it
 * calls AllocateIsochResources.
 */
#include "driver_src/stream/stream_parameters.h"

#include "driver_src/stream/format7_timing.h"
#include "driver_src/stream/range_queries.h"
#include "driver_src/stream/video_format_tables.h"

namespace {

constexpr ULONGLONG kUnlimitedDmaBuffer = 0x80001000; // a host that sets no limit reports this
constexpr ULONG kDmaBufferReserve = 4096;

bool RateSupported(const ModeEntry& mode, ULONG code) {
    // Code j is bit 31 - j of RateBits, so code 0 is the most significant bit and code 7 is bit
    // 24.
    return (mode.RateBits >> (31 - code)) & 1;
}

ULONG FixedPacketBytes(const ModeEntry& mode, ULONG rateCode) {
    // Example: Format_0 Mode_1 (factor 1000) at code 4 gives 4 x ((1000 << 4) / 100) = 4 x 160 =
    // 640 bytes. The reserved row's factor 0 gives 0, which ComputeStreamParameters rejects.
    return 4 * ((FixedModeOf(mode.Format, mode.Mode).PacketFactor << rateCode) / 100);
}

ULONGLONG CeilDivide(ULONGLONG value, ULONG divisor) {
    return (value + divisor - 1) / divisor;
}

ULONG SaturateTo32(ULONGLONG value) {
    return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : ULONG(value);
}

void SetFormatFields(const DeviceExtension* device, StreamExtension* stream, ULONG rangeIndex) {
    const KS_BITMAPINFOHEADER& bitmap = stream->StreamFormat.VideoInfoHeader.bmiHeader;
    stream->CameraWidth = stream->OutputWidth = ULONG(bitmap.biWidth);
    stream->CameraHeight = stream->OutputHeight = ULONG(bitmap.biHeight);
    stream->OutputFourcc = FourccFromSubtype(stream->StreamFormat.DataFormat.SubFormat);
    // Computed in 64 bits before narrowing; 24 bits at width 640 give 1920 bytes.
    stream->OutputLineBytes = LONG(LONGLONG(bitmap.biBitCount) * bitmap.biWidth / 8);
    stream->RangeIndex = rangeIndex;
    // The camera size starts out equal to the output size; the mode lookup also takes the device's
    // binning factor.
    stream->ModeIndex = RangeToModeIndex(device, rangeIndex, stream->CameraWidth, stream->CameraHeight,
                                         device->BinningFactor);
}

NTSTATUS ChooseTransfer(DeviceExtension* device, StreamExtension* stream) {
    ModeEntry& mode = device->ModeList.Items[stream->ModeIndex];
    LONGLONG requested = stream->StreamFormat.VideoInfoHeader.AvgTimePerFrame;
    if (IsFormat7(mode)) {
        stream->RateCode = 0;
        stream->CameraFourcc = mode.Fourcc;
        return ChooseFormat7PacketSize(device, mode, stream->CameraWidth, stream->CameraHeight, requested,
                                       &stream->PacketBytes);
    }
    // An interval of 0 or less asks for nothing in particular: the range's own.
    if (requested <= 0)
        requested = device->Catalogue.Items[stream->RangeIndex].Range.VideoInfoHeader.AvgTimePerFrame;
    stream->RateCode = ChooseRateCode(mode, requested);
    stream->PacketBytes = FixedPacketBytes(mode, stream->RateCode);
    const ULONG tableFourcc = FixedModeOf(mode.Format, mode.Mode).Fourcc;
    // The table's RGB3 is sent as RGB8, which differs from the RGB3 that the RGB24 subtype maps
    // to, so such a stream is converted.
    stream->CameraFourcc = tableFourcc == fourcc::RGB3 ? fourcc::RGB8 : tableFourcc;
    return STATUS_SUCCESS;
}

} // namespace

ULONG ChooseRateCode(const ModeEntry& mode, LONGLONG requestedInterval) {
    // Example: a request of 400000 against codes 3 (666666) and 4 (333333) gives distances 266666
    // and 66667, so code 4 wins. With no supported code at all, 0 is returned.
    ULONG best = kFrameRateCodeCount;
    ULONGLONG bestDistance = ~0ull;
    // Codes ascend as intervals shorten, so on a tie the code found first has the longer interval.
    for (ULONG code = 0; code < kFrameRateCodeCount; ++code) {
        if (!RateSupported(mode, code))
            continue;
        const LONGLONG difference = FrameIntervalTable[code] - requestedInterval;
        // The absolute difference is taken in unsigned arithmetic, so even the largest gap fits.
        const ULONGLONG distance = difference < 0 ? 0ull - ULONGLONG(difference) : ULONGLONG(difference);
        if (distance < bestDistance) {
            best = code;
            bestDistance = distance;
        }
    }
    return best < kFrameRateCodeCount ? best : 0;
}

ReceiveBufferPlan PlanReceiveBuffers(ULONGLONG maxDmaBufferSize, ULONG frameBytes, ULONG packetBytes) {
    // Example: a maximum of 69632 leaves a limit of 65536. With 640-byte packets and a 153600-byte
    // frame, that gives 65536 - 256 = 65280 bytes (102 packets) a buffer and ceil(153600 / 65280)
    // x 3 + 3 = 12 buffers. Without a limit, the buffer holds all 153600 bytes and the count is 1
    // x 3 + 3 = 6. A maximum of exactly 4096 makes the limit 0 and takes the whole-frame branch.
    const ULONG limit = ULONG(maxDmaBufferSize) - kDmaBufferReserve;
    ULONG bufferBytes;
    if (maxDmaBufferSize != kUnlimitedDmaBuffer && limit != 0 && frameBytes > limit)
        bufferBytes = limit - limit % packetBytes;
    else
        bufferBytes = SaturateTo32(CeilDivide(frameBytes, packetBytes) * packetBytes);
    // Never less than one packet a descriptor: a buffer must hold what one cycle brings.
    if (bufferBytes < packetBytes)
        bufferBytes = packetBytes;
    return {bufferBytes, SaturateTo32(CeilDivide(frameBytes, bufferBytes) * 3 + 3)};
}

NTSTATUS ComputeStreamParameters(DeviceExtension* device, StreamExtension* stream, ULONG rangeIndex) {
    // Checked first because ChooseTransfer indexes the catalogue with it.
    if (rangeIndex >= device->Catalogue.Count)
        return STATUS_INVALID_PARAMETER;
    SetFormatFields(device, stream, rangeIndex);
    NTSTATUS status = ChooseTransfer(device, stream);
    if (!NT_SUCCESS(status))
        return status;
    // This also keeps PlanReceiveBuffers from dividing by zero.
    if (stream->PacketBytes == 0)
        return STATUS_INVALID_PARAMETER;
    // In 64 bits: a frame that does not fit 32 cannot be received into one buffer.
    const ULONGLONG lineBytes = (ULONGLONG(BitsPerPixel(stream->CameraFourcc)) * stream->CameraWidth) >> 3;
    const ULONGLONG frameBytes = lineBytes * stream->CameraHeight;
    if (frameBytes == 0 || frameBytes > 0xFFFFFFFFull)
        return STATUS_INVALID_PARAMETER;
    stream->CameraLineBytes = ULONG(lineBytes);
    stream->CameraFrameBytes = ULONG(frameBytes);
    stream->NeedsConversion = stream->CameraFourcc != stream->OutputFourcc;
    const ReceiveBufferPlan plan = PlanReceiveBuffers(device->HostDmaCapabilities.MaxDmaBufferSize,
                                                      stream->CameraFrameBytes, stream->PacketBytes);
    device->Isoch.PacketBytes = stream->PacketBytes;
    device->Isoch.BufferBytes = plan.BufferBytes;
    device->Isoch.BufferCount = plan.BufferCount;
    return STATUS_SUCCESS;
}
