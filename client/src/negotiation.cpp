/*
 * Runs the driver's own negotiation code against a simulated camera's device extension without
 * opening a pin. Negotiate chains three steps: IntersectRange asks the host for the format the
 * driver makes of a published range, then OpenWithoutStreaming matches that format against the
 * catalogue and computes the stream parameters under the device mutex. Each step writes into one
 * NegotiationReport, and the first failure stops the chain and names its step. FrameIntervalsOf
 * queries the driver's interval list on its own.
 */
#include "client/src/negotiation.h"

#include <algorithm>
#include <cstring>

#include "driver_src/device/device_extension.h"
#include "driver_src/stream/format_negotiation.h"
#include "driver_src/stream/range_queries.h"
#include "driver_src/stream/stream_parameters.h"

namespace zeldcam::stack {
namespace {

DeviceExtension* ExtensionOf(SimulatedSystem& system, size_t node) {
    return static_cast<DeviceExtension*>(system.DeviceOf(node).extension);
}

StreamParametersView ViewOf(const StreamExtension& stream, const DeviceExtension& device) {
    StreamParametersView view;
    view.cameraWidth = stream.CameraWidth;
    view.cameraHeight = stream.CameraHeight;
    view.outputWidth = stream.OutputWidth;
    view.outputHeight = stream.OutputHeight;
    view.outputFourcc = FourccText(stream.OutputFourcc);
    view.outputLineBytes = stream.OutputLineBytes;
    view.rangeIndex = stream.RangeIndex;
    view.modeIndex = stream.ModeIndex;
    // ModeIndex indexes the mode list only once ComputeStreamParameters has succeeded, and ViewOf
    // is only called then.
    view.iidcFormat = device.ModeList.Items[stream.ModeIndex].Format;
    view.iidcMode = device.ModeList.Items[stream.ModeIndex].Mode;
    view.rateCode = stream.RateCode;
    view.packetBytes = stream.PacketBytes;
    view.cameraFourcc = FourccText(stream.CameraFourcc);
    view.cameraLineBytes = stream.CameraLineBytes;
    view.cameraFrameBytes = stream.CameraFrameBytes;
    view.needsConversion = stream.NeedsConversion;
    view.isochPacketBytes = device.Isoch.PacketBytes;
    view.isochBufferBytes = device.Isoch.BufferBytes;
    view.isochBufferCount = device.Isoch.BufferCount;
    return view;
}

// What the open of the pin does with the format before it touches the bus: match it against the
// catalogue and derive the stream's parameters, under the device mutex as the open holds it.
void OpenWithoutStreaming(DeviceExtension* device, const std::vector<uint8_t>& format,
                          NegotiationReport& report) {
    const auto* dataFormat = reinterpret_cast<const KSDATAFORMAT*>(format.data());
    // A local, zeroed stream extension: the parameters are computed into it and then dropped, so
    // no real stream of the device is touched.
    StreamExtension stream{};
    AcquireMutex(&device->DeviceMutex);
    ULONG index = 0;
    if (!MatchOpenFormat(device, dataFormat, &index)) {
        report.status = STATUS_INVALID_PARAMETER;
        report.failedStep = "match";
    } else {
        report.matchedRange = index;
        std::memcpy(&stream.StreamFormat, format.data(), sizeof(stream.StreamFormat));
        report.status = ComputeStreamParameters(device, &stream, index);
        if (NT_SUCCESS(report.status))
            report.parameters = ViewOf(stream, *device);
        else
            report.failedStep = "parameters";
    }
    // Reached on both branches, so the mutex is never left held.
    ReleaseMutex(&device->DeviceMutex);
}

} // namespace

NTSTATUS FrameIntervalsOf(SimulatedSystem& system, size_t node, uint32_t range, FrameSize size,
                          std::vector<int64_t>& intervals) {
    DeviceExtension* device = ExtensionOf(system, node);
    ULONG count = 0;
    // Called first with no buffer to learn the count; the driver answers STATUS_BUFFER_OVERFLOW
    // then, and any other status, success included, is returned with `intervals` left as it was.
    NTSTATUS status = GetFrameIntervalList(device, range, size.width, size.height, 0, nullptr, &count);
    if (status != STATUS_BUFFER_OVERFLOW)
        return status;
    intervals.assign(count, 0);
    status = GetFrameIntervalList(device, range, size.width, size.height, count,
                                  reinterpret_cast<LONGLONG*>(intervals.data()), &count);
    // On a failed second call the list is emptied; on success it is trimmed to the count the
    // driver reports.
    intervals.resize(NT_SUCCESS(status) ? count : 0);
    return status;
}

NTSTATUS IntersectRange(SimulatedSystem& system, size_t node, const RangeView& range,
                        const NegotiationRequest& request, std::vector<uint8_t>& format) {
    // The client hands back the published range, with the size and interval it chose.
    alignas(8) KS_DATARANGE_VIDEO_PALETTE client = range.block;
    if (request.size) {
        client.VideoInfo.bmiHeader.biWidth = int32_t(request.size->width);
        client.VideoInfo.bmiHeader.biHeight = int32_t(request.size->height);
    }
    if (request.interval)
        client.VideoInfo.AvgTimePerFrame = *request.interval;
    // The buffer is zeroed and sized for a video info format with palette, and the host is asked
    // on stream 0.
    format.assign(sizeof(KS_DATAFORMAT_VIDEOINFO_PALETTE), 0);
    ULONG bytes = 0;
    NTSTATUS status =
        system.Host().DataIntersection(system.DeviceOf(node), 0, &client.DataRange, format, &bytes);
    // On success only the bytes written are kept, never more than the buffer; on failure the
    // format is emptied, so formatBytes reads 0.
    format.resize(NT_SUCCESS(status) ? std::min<size_t>(bytes, format.size()) : 0);
    return status;
}

NegotiationReport Negotiate(SimulatedSystem& system, size_t node, const RangeView& range,
                            const NegotiationRequest& request) {
    NegotiationReport report;
    std::vector<uint8_t> format;
    report.status = IntersectRange(system, node, range, request, format);
    report.formatBytes = uint32_t(format.size());
    if (!NT_SUCCESS(report.status)) {
        report.failedStep = "intersection";
        return report;
    }
    const auto* result = reinterpret_cast<const KS_DATAFORMAT_VIDEOINFO_PALETTE*>(format.data());
    // Read only after a successful intersection, which left a format of this layout in the buffer.
    report.sampleSize = result->DataFormat.SampleSize;
    report.avgTimePerFrame = result->VideoInfo.AvgTimePerFrame;
    // The report's status is overwritten here: a failing match or parameter step replaces the
    // intersection's success, and a success keeps it successful.
    OpenWithoutStreaming(ExtensionOf(system, node), format, report);
    return report;
}

} // namespace zeldcam::stack
