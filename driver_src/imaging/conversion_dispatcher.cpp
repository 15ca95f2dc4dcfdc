#include "driver_src/imaging/conversion_dispatcher.h"

#include <atomic>
#include <cstdlib>

#include "driver_src/imaging/cpu_features.h"
#include "driver_src/imaging/defect_pixel_map.h"
#include "driver_src/imaging/frame_copy.h"
#include "driver_src/imaging/grey_expand.h"
#include "driver_src/imaging/rgb_swap.h"
#include "driver_src/stream/frame_delivery.h"

namespace {

using zeldcam::ImageDescriptor;

// Writes the destination by the (input, output) pair; pairs the catalogue never publishes write
// nothing. The only caller of the vector routines in the driver: they run on the conversion
// thread alone, the one thread whose wide register state is known to be saved around them.
void Convert(DeviceExtension* device, const ImageDescriptor& destination, const ImageDescriptor& source) {
    const uint32_t cpuFlags = zeldcam::CpuFeatureFlags();
    const uint32_t cpuExtendedFlags = zeldcam::CpuExtendedFeatureFlags();
    zeldcam::BayerPhase phase = 0;
    const bool rgbOutput =
        destination.FourCC == zeldcam::kFourccRgb24 || destination.FourCC == zeldcam::kFourccRgb32;
    if (rgbOutput && zeldcam::BayerPhaseFromFourcc(source.FourCC, &phase)) {
        // The mosaic's rows are packed at the camera's line length.
        if (ULONGLONG(source.Size) >= ULONGLONG(source.Width) * source.Height)
            zeldcam::Demosaic(destination, source.Data, phase,
                              DemosaicOptionsOf(device, cpuFlags, cpuExtendedFlags));
    } else if (source.FourCC == zeldcam::kFourccY800 && destination.FourCC == zeldcam::kFourccRgb24) {
        zeldcam::ExpandGreyToRgb24(destination, source, cpuFlags, cpuExtendedFlags);
    } else if (source.FourCC == zeldcam::kFourccY800 && destination.FourCC == zeldcam::kFourccBy8) {
        zeldcam::CopyFrame(destination, source);
    } else if (source.FourCC == zeldcam::kFourccRgb8 && destination.FourCC == zeldcam::kFourccRgb24) {
        zeldcam::SwapRedBlueAndFlip(destination, source, cpuFlags);
    }
}

} // namespace

zeldcam::DemosaicOptions DemosaicOptionsOf(DeviceExtension* device, uint32_t cpuFlags,
                                           uint32_t cpuExtendedFlags) {
    zeldcam::DemosaicOptions options{};
    options.CpuFlags = cpuFlags;
    options.CpuExtendedFlags = cpuExtendedFlags;
    // Property requests change the colour settings while frames are converted: each is read once,
    // whole, and a change lands with this frame or the next.
    if (std::atomic_ref(device->ColorMatrixEnabled).load(std::memory_order_relaxed)) {
        options.Mode |= zeldcam::kDemosaicColorMatrix;
        for (int i = 0; i < 9; ++i)
            options.Matrix[i] =
                int16_t(std::atomic_ref(device->ColorMatrix[i]).load(std::memory_order_relaxed) & 0xFFFF);
    }
    if (device->GreenSmoothing)
        options.Mode |= zeldcam::kDemosaicGreenSmoothing;
    return options;
}

void ConvertFrame(DeviceExtension* device, UCHAR* frame, ULONG receivedBytes) {
    AcquiredRequest request{};
    bool counted = false;
    if (!NT_SUCCESS(AcquireReadRequest(device, receivedBytes, &request, &counted))) {
        if (!counted)
            if (StreamExtension* stream = OpenStreamOf(device))
                CountLostFrame(stream);
        return;
    }
    StreamExtension* stream = OpenStreamOf(device);
    const ImageDescriptor source{frame,
                                 receivedBytes,
                                 stream->CameraFourcc,
                                 stream->CameraWidth,
                                 stream->CameraHeight,
                                 int32_t(stream->CameraLineBytes)};
    ImageDescriptor destination = OutputImage(stream, request.Buffer);
    destination.Size = request.Header->FrameExtent;
    if (device->DefectPixelMap)
        CorrectDefects(device, source);
    Convert(device, destination, source);
    request.Header->DataUsed = request.Header->FrameExtent;
    CompleteFrame(device, request, destination);
}
