/*
 * Hands each received camera frame to the oldest pending read request. AcquireReadRequest takes
 * and checks a request and its mapped buffer, DeliverDirect copies the frame in and corrects
 * defects, and CompleteFrame draws the overlay, stamps times and frame information and completes
 * the request. The stream's atomic FrameStatistics are written by the frame path and read by the
 * dropped-frames handlers. ResetFrameStatistics sets the TimeBase that GetDroppedFrames measures
 * due frames against, and that estimate can only raise DropCount.
 */
#include "driver_src/stream/frame_delivery.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver_src/imaging/defect_pixel_map.h"
#include "driver_src/imaging/text_overlay.h"
#include "driver_src/stream/isoch_receiver.h"
#include "driver_src/stream/stream_control.h"
#include "platform/kernel/clock.h"

namespace {

constexpr ULONG kTimeStampedFlags = KSSTREAM_HEADER_OPTIONSF_SPLICEPOINT | KSSTREAM_HEADER_OPTIONSF_TIMEVALID |
                                    KSSTREAM_HEADER_OPTIONSF_DURATIONVALID;
// The rate is recomputed only once more than this many milliseconds have passed since the window
// began.
constexpr LONGLONG kRateWindowMs = 3000;

// Driver-wide: the performance counter's frequency, read on first use.
std::atomic<LONGLONG> counterFrequency{0};

// KeQueryPerformanceCounter writes the counter's frequency into its argument; a non-positive
// answer is stored as 1 so MeasureRate never divides by zero.
LONGLONG CounterFrequency() {
    LONGLONG frequency = counterFrequency.load(std::memory_order_acquire);
    if (frequency == 0) {
        LARGE_INTEGER value;
        KeQueryPerformanceCounter(&value);
        frequency = value.QuadPart > 0 ? value.QuadPart : 1;
        counterFrequency.store(frequency, std::memory_order_release);
    }
    return frequency;
}

// The client's buffer: the KS_FRAME_INFO after the header, when the header is long enough for it.
KS_FRAME_INFO* FrameInfoOf(KSSTREAM_HEADER* header) {
    // Without room for a KS_FRAME_INFO after the header, CompleteFrame stamps only the header
    // itself.
    if (header->Size < sizeof(KSSTREAM_HEADER) + sizeof(KS_FRAME_INFO))
        return nullptr;
    return reinterpret_cast<KS_FRAME_INFO*>(header + 1);
}


// The system address of the request's buffer, mapping it when it is not yet mapped.
UCHAR* MapRequestBuffer(PHW_STREAM_REQUEST_BLOCK srb, PMDL* mdlOut) {
    PMDL mdl = srb->Irp ? srb->Irp->MdlAddress : nullptr;
    *mdlOut = mdl;
    if (!mdl)
        return nullptr;
    // Such a buffer already has its system address in MappedSystemVa; only otherwise is a mapping
    // made, and a failed mapping gives null, which AcquireReadRequest completes as cancelled.
    if (mdl->MdlFlags & (MDL_MAPPED_TO_SYSTEM_VA | MDL_SOURCE_IS_NONPAGED_POOL))
        return static_cast<UCHAR*>(mdl->MappedSystemVa);
    return static_cast<UCHAR*>(
        MmMapLockedPagesSpecifyCache(mdl, KernelMode, MmCached, nullptr, FALSE, NormalPagePriority));
}

LONGLONG StreamTime(DeviceExtension* device, StreamExtension* stream) {
    HW_TIME_CONTEXT context{};
    context.HwDeviceExtension = device;
    context.HwStreamObject = stream->StreamObject;
    context.Function = TIME_GET_STREAM_TIME;
    StreamClassQueryMasterClockSync(MasterClockOf(stream), &context);
    return LONGLONG(context.Time);
}

// Stores frames per second times 100: 90 frames over 3010 ms give 90 * 100000 / 3010 = 2990, shown
// as 29.90. The first call finds WindowStart 0, so its window spans all counter time so far, its
// rate is near 0, and it mainly starts the first real window.
void MeasureRate(FrameStatistics& stats) {
    const LONGLONG now = KeQueryPerformanceCounter(nullptr).QuadPart;
    const LONGLONG elapsedMs = (now - stats.WindowStart.load()) * 1000 / CounterFrequency();
    if (elapsedMs <= kRateWindowMs)
        return;
    stats.WindowStart.store(now);
    const ULONGLONG delivered = stats.Delivered.load();
    stats.FramesPerSecondX100.store((delivered - stats.DeliveredAtWindowStart.load()) * 100000 / ULONGLONG(elapsedMs));
    stats.DeliveredAtWindowStart.store(delivered);
}

void DrawOverlay(StreamExtension* stream, const zeldcam::ImageDescriptor& image) {
    FrameStatistics& stats = stream->Stats;
    MeasureRate(stats);
    // The text grows one step per 1024 columns: 640 wide draws at scale 1, 2048 wide at 3.
    const uint32_t scale = image.Width / 1024 + 1;
    char line[100];
    std::snprintf(line, sizeof(line), "%s fre", kDriverVersionText);
    zeldcam::DrawTextLine(image, 20, 20, scale, line);
    const ULONG fps = ULONG(stats.FramesPerSecondX100.load());
    std::snprintf(line, sizeof(line), "dropped=%d(srb=%d,queue=%d,data=%d), not-dropped=%d, fps=%d.%02d",
                  int(stats.DropCount.load()), int(stats.SrbDrops.load()), int(stats.QueueDrops.load()),
                  int(stats.DataDrops.load()), int(stats.Delivered.load()), int(fps / 100), int(fps % 100));
    zeldcam::DrawTextLine(image, 20, 40, scale, line);
}

// A failed exchange reloads current, and the loop ends once DropCount already reaches atLeast, so
// it only ever raises the count and concurrent fetch_add increments are not lost.
void RaiseDropCount(FrameStatistics& stats, ULONGLONG atLeast) {
    ULONGLONG current = stats.DropCount.load();
    while (current < atLeast && !stats.DropCount.compare_exchange_weak(current, atLeast)) {
    }
}

} // namespace

void CompleteReadUnfilled(PHW_STREAM_REQUEST_BLOCK srb, NTSTATUS status) {
    if (auto* header = static_cast<KSSTREAM_HEADER*>(srb->CommandData.DataBufferArray))
        header->DataUsed = 0;
    srb->ActualBytesTransferred = 0;
    srb->Status = status;
    StreamClassStreamNotification(StreamRequestComplete, srb->StreamObject, srb);
}

zeldcam::ImageDescriptor OutputImage(const StreamExtension* stream, UCHAR* buffer) {
    // The stride's sign only marks row order, so the image uses its magnitude; its byte size is
    // stride times rows, truncated to 32 bits.
    const ULONGLONG stride = ULONGLONG(std::llabs(stream->OutputLineBytes));
    return {buffer, ULONG(stride * stream->OutputHeight), stream->OutputFourcc, stream->OutputWidth,
            stream->OutputHeight, int32_t(stride)};
}

void CountLostFrame(StreamExtension* stream) {
    stream->Stats.DropCount.fetch_add(1);
}

// The checks run in order: a request must be pending, have a non-zero frame extent, map to a
// system address, follow a complete camera frame, and have a buffer within its MDL that holds the
// whole output image. Each failure after a request is taken completes it as cancelled; only the
// missing request and the short frame set counted.
NTSTATUS AcquireReadRequest(DeviceExtension* device, ULONG receivedBytes, AcquiredRequest* request, bool* counted) {
    *counted = false;
    StreamExtension* stream = OpenStreamOf(device);
    PHW_STREAM_REQUEST_BLOCK srb = stream && stream->Receiver ? TakeReadRequest(stream->Receiver) : nullptr;
    if (!srb) {
        // Without an open stream there are no statistics to count into, so counted stays false.
        if (stream) {
            stream->Stats.DropCount.fetch_add(1);
            stream->Stats.SrbDrops.fetch_add(1);
            *counted = true;
        }
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    auto* header = static_cast<KSSTREAM_HEADER*>(srb->CommandData.DataBufferArray);
    if (!header || header->FrameExtent == 0) {
        CompleteReadUnfilled(srb, STATUS_CANCELLED);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    PMDL mdl = nullptr;
    UCHAR* buffer = MapRequestBuffer(srb, &mdl);
    if (!buffer) {
        CompleteReadUnfilled(srb, STATUS_CANCELLED);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // Computed in 64 bits so the product cannot wrap: 1280 line bytes by 960 rows need at least
    // 1,228,800 received bytes.
    if (ULONGLONG(receivedBytes) < ULONGLONG(stream->CameraLineBytes) * stream->CameraHeight) {
        stream->Stats.DataDrops.fetch_add(1);
        stream->Stats.DropCount.fetch_add(1);
        *counted = true;
        CompleteReadUnfilled(srb, STATUS_CANCELLED);
        return STATUS_UNSUCCESSFUL;
    }
    // A buffer that cannot hold the whole output image would let a writer run past it.
    const ULONGLONG imageBytes = ULONGLONG(std::llabs(stream->OutputLineBytes)) * stream->OutputHeight;
    if (header->FrameExtent > MmGetMdlByteCount(mdl) || header->FrameExtent < imageBytes) {
        CompleteReadUnfilled(srb, STATUS_CANCELLED);
        return STATUS_UNSUCCESSFUL;
    }
    *request = {srb, header, buffer};
    return STATUS_SUCCESS;
}

void DeliverDirect(DeviceExtension* device, UCHAR* data, ULONG receivedBytes) {
    AcquiredRequest request{};
    bool counted = false;
    if (!NT_SUCCESS(AcquireReadRequest(device, receivedBytes, &request, &counted)))
        return;
    StreamExtension* stream = OpenStreamOf(device);
    // A frame larger than the client's frame extent is cut to fit, and DataUsed reports only what
    // was copied.
    const ULONG bytes = receivedBytes < request.Header->FrameExtent ? receivedBytes : request.Header->FrameExtent;
    std::memcpy(request.Buffer, data, bytes);
    request.Header->DataUsed = bytes;
    zeldcam::ImageDescriptor destination = OutputImage(stream, request.Buffer);
    if (device->DefectPixelMap)
        CorrectDefects(device, destination);
    CompleteFrame(device, request, destination);
}

void CompleteFrame(DeviceExtension* device, const AcquiredRequest& request, const zeldcam::ImageDescriptor& destination) {
    StreamExtension* stream = OpenStreamOf(device);
    FrameStatistics& stats = stream->Stats;
    if (std::atomic_ref(device->OverlayEnabled).load(std::memory_order_relaxed)) // switched by property requests
        DrawOverlay(stream, destination);
    // This frame is counted before stamping, so its PictureNumber includes it: 10 delivered and 2
    // dropped give 12.
    const ULONGLONG delivered = stats.Delivered.fetch_add(1) + 1;
    const ULONGLONG dropped = stats.DropCount.load();

    KSSTREAM_HEADER* header = request.Header;
    header->PresentationTime.Numerator = 1;
    header->PresentationTime.Denominator = 1;
    header->Duration = stream->StreamFormat.VideoInfoHeader.AvgTimePerFrame;
    if (MasterClockOf(stream)) {
        header->PresentationTime.Time = StreamTime(device, stream);
        // With a clock the flags are replaced whole; without one only the time and duration bits
        // are cleared and the rest stay as the client left them.
        header->OptionsFlags = kTimeStampedFlags;
    } else {
        header->PresentationTime.Time = 0;
        header->OptionsFlags &= ~(KSSTREAM_HEADER_OPTIONSF_TIMEVALID | KSSTREAM_HEADER_OPTIONSF_DURATIONVALID);
    }
    if (KS_FRAME_INFO* info = FrameInfoOf(header)) {
        // The template is per stream and the frame path runs one frame at a time, so it is filled
        // here and copied whole.
        stream->FrameInfo.ExtendedHeaderSize = info->ExtendedHeaderSize;
        stream->FrameInfo.PictureNumber = LONGLONG(delivered + dropped);
        stream->FrameInfo.DropCount = LONGLONG(dropped);
        *info = stream->FrameInfo;
    }
    PHW_STREAM_REQUEST_BLOCK srb = request.Srb;
    srb->Status = STATUS_SUCCESS;
    srb->ActualBytesTransferred = header->DataUsed;
    StreamClassStreamNotification(StreamRequestComplete, srb->StreamObject, srb);
}

// TimeBase starts one frame interval in, so EstimateDroppedFrames sees the first frame due at one
// interval of stream time and none before it.
void ResetFrameStatistics(StreamExtension* stream) {
    FrameStatistics& stats = stream->Stats;
    for (auto* counter : {&stats.Delivered, &stats.DropCount, &stats.SrbDrops, &stats.QueueDrops, &stats.DataDrops,
                          &stats.DeliveredAtWindowStart, &stats.FramesPerSecondX100})
        counter->store(0);
    stats.WindowStart.store(0);
    stream->FrameInfo.dwFrameFlags = 0;
    stream->FrameInfo.PictureNumber = 0;
    stream->FrameInfo.DropCount = 0;
    stream->TimeBase = stream->StreamFormat.VideoInfoHeader.AvgTimePerFrame;
}

// Example: interval 333333, timeBase 333333, now 10333333 give 10000000 / 333333 = 30, plus 1 is
// 31 due; with 29 delivered, 2 are reported. More delivered than due gives 0 rather than a wrapped
// count.
ULONGLONG EstimateDroppedFrames(LONGLONG now, LONGLONG timeBase, LONGLONG interval, ULONGLONG delivered) {
    if (interval <= 0 || now < timeBase)
        return 0;
    const ULONGLONG due = ULONGLONG(now - timeBase) / ULONGLONG(interval) + 1;
    return due > delivered ? due - delivered : 0;
}

// With a master clock the estimate raises DropCount first, so the answer reports the larger of the
// counted and the estimated drops.
void GetDroppedFrames(StreamExtension* stream, PHW_STREAM_REQUEST_BLOCK srb) {
    STREAM_PROPERTY_DESCRIPTOR* property = srb->CommandData.PropertyInfo;
    if (property->Property->Id != KSPROPERTY_DROPPEDFRAMES_CURRENT) {
        srb->Status = STATUS_NOT_IMPLEMENTED;
        return;
    }
    if (property->PropertyOutputSize < sizeof(KSPROPERTY_DROPPEDFRAMES_CURRENT_S) || !property->PropertyInfo) {
        srb->ActualBytesTransferred = 0;
        srb->Status = STATUS_BUFFER_TOO_SMALL;
        return;
    }
    FrameStatistics& stats = stream->Stats;
    const ULONGLONG delivered = stats.Delivered.load();
    if (MasterClockOf(stream)) {
        const LONGLONG now = StreamTime(static_cast<DeviceExtension*>(srb->HwDeviceExtension), stream);
        RaiseDropCount(stats, EstimateDroppedFrames(now, stream->TimeBase,
                                                    stream->StreamFormat.VideoInfoHeader.AvgTimePerFrame, delivered));
    }
    const ULONGLONG dropped = stats.DropCount.load();
    auto* record = static_cast<KSPROPERTY_DROPPEDFRAMES_CURRENT_S*>(property->PropertyInfo);
    record->DropCount = LONGLONG(dropped);
    record->AverageFrameSize = stream->StreamFormat.VideoInfoHeader.bmiHeader.biSizeImage;
    const ULONGLONG picture = delivered + dropped;
    // The sum of the two 64-bit counters can wrap; a wrapped sum falls below dropped and is
    // replaced by it.
    record->PictureNumber = LONGLONG(picture < dropped ? dropped : picture);
    srb->ActualBytesTransferred = sizeof(KSPROPERTY_DROPPEDFRAMES_CURRENT_S);
    srb->Status = STATUS_SUCCESS;
}

// AverageFrameSize here comes from width, height and bit count rather than biSizeImage, computed
// in 64 bits and clamped to 0xFFFFFFFF.
void FillDeviceDroppedFrames(DeviceExtension* device, KSPROPERTY_DROPPEDFRAMES_CURRENT_S* record) {
    StreamExtension* stream = device->OpenStream;
    if (!stream) {
        record->PictureNumber = 0;
        record->DropCount = 0;
        record->AverageFrameSize = 0;
        return;
    }
    const KS_BITMAPINFOHEADER& bitmap = stream->StreamFormat.VideoInfoHeader.bmiHeader;
    record->PictureNumber = LONGLONG(stream->Stats.Delivered.load() + stream->Stats.DropCount.load());
    record->DropCount = LONGLONG(stream->Stats.DropCount.load());
    const ULONGLONG frameBytes = ULONGLONG(std::llabs(LONGLONG(bitmap.biWidth))) *
                                 ULONGLONG(std::llabs(LONGLONG(bitmap.biHeight))) * bitmap.biBitCount / 8;
    record->AverageFrameSize = frameBytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : ULONG(frameBytes);
}
