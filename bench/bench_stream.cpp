// What a frame costs on its whole way: the camera's transmitter, the bus and host controller, the
// receive buffers, the copy into the client's buffer or the conversion thread, and the completion
// of the read, with the bus unpaced (frames as fast as they are taken). One iteration is one frame
// handed back to the application. Beside them, the baselines of the same run: a memcpy of each
// output and raw frame, and the demosaic the converted stream runs, called directly.
//   build/bin/bench_stream
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver_src/imaging/conversion_dispatcher.h"
#include "driver_src/imaging/cpu_features.h"
#include "driver_src/stream/video_format_tables.h"
#include "platform/kernel/clock.h"
#include "platform/registry/registry_store.h"
#include "platform/streamclass/capture_pin.h"
#include "tests/kit/camera_rig.h"

namespace {

struct StreamCase {
    const char* profile;
    const char* fourcc;
    LONG width, height;
};

const StreamCase kCases[] = {
    {"mono-fixed", "Y800", 640, 480},  // direct
    {"color-f7", "RGB3", 1280, 960},   // demosaiced on the conversion thread
    {"color-f7", "Y800", 1280, 960},   // direct
};

ULONG Code(const char* text) {
    return ULONG(UCHAR(text[0])) | ULONG(UCHAR(text[1])) << 8 | ULONG(UCHAR(text[2])) << 16 | ULONG(UCHAR(text[3])) << 24;
}

// A started camera with an open, running pin on the first range of the case's format and size.
class RunningPin {
public:
    explicit RunningPin(const StreamCase& c) : rig_(c.profile) {
        kclock::SetSpeed(1000); // start-up's settle and polls are not what is measured
        registry::OpenInMemoryStore();
        if (!NT_SUCCESS(rig_.Start()))
            return;
        DeviceExtension* device = rig_.Extension();
        for (ULONG i = 0; i < device->PublishedRangeCount && format_.empty(); ++i) {
            alignas(8) KS_DATARANGE_VIDEO_PALETTE range;
            std::memcpy(&range, device->PublishedRanges[i], sizeof(range));
            const KS_BITMAPINFOHEADER& bitmap = range.VideoInfo.bmiHeader;
            if (FourccFromSubtype(range.DataRange.SubFormat) != Code(c.fourcc) || bitmap.biWidth != c.width ||
                bitmap.biHeight != c.height)
                continue;
            range.DataRange.FormatSize = sizeof(range);
            format_.assign(sizeof(KS_DATAFORMAT_VIDEOINFO_PALETTE), 0);
            ULONG bytes = 0;
            if (!NT_SUCCESS(rig_.Host().DataIntersection(rig_.Device(), 0, &range.DataRange, format_, &bytes)))
                format_.clear();
        }
        if (format_.empty())
            return;
        rig_.Bus().Isoch().SetPacing(bus1394::Pacing::Unpaced);
        if (!NT_SUCCESS(streamclass::CapturePin::Open(rig_.Host(), rig_.Device(), format_, &pin_)))
            return;
        const auto* chosen = reinterpret_cast<const KS_DATAFORMAT_VIDEOINFOHEADER*>(format_.data());
        frameBytes_ = chosen->VideoInfoHeader.bmiHeader.biSizeImage;
        pin_->SetState(KSSTATE_PAUSE);
        pin_->QueueReads(4, frameBytes_);
        ok_ = NT_SUCCESS(pin_->SetState(KSSTATE_RUN));
    }
    ~RunningPin() {
        if (pin_) {
            pin_->SetState(KSSTATE_STOP);
            pin_->Close();
            pin_.reset();
        }
        registry::CloseStore();
        kclock::SetSpeed(1);
    }
    bool Ok() const { return ok_; }
    ULONG FrameBytes() const { return frameBytes_; }
    streamclass::CapturePin& Pin() { return *pin_; }
    DeviceExtension* Device() { return rig_.Extension(); }

private:
    kit::CameraRig rig_;
    std::vector<uint8_t> format_;
    std::unique_ptr<streamclass::CapturePin> pin_;
    ULONG frameBytes_ = 0;
    bool ok_ = false;
};

void BenchStream(benchmark::State& state, StreamCase c) {
    RunningPin running(c);
    if (!running.Ok()) {
        state.SkipWithError("the pin did not run");
        return;
    }
    streamclass::CapturedFrame frame;
    for (int i = 0; i < 8; ++i) { // let the buffers settle into their cycle
        if (!running.Pin().NextFrame(&frame, std::chrono::seconds(10)))
            break;
        running.Pin().Requeue(frame.slot);
    }
    uint64_t failed = 0;
    for (auto _ : state) {
        if (!running.Pin().NextFrame(&frame, std::chrono::seconds(10))) {
            state.SkipWithError("no frame came");
            break;
        }
        failed += frame.status != STATUS_SUCCESS;
        running.Pin().Requeue(frame.slot);
    }
    state.counters["failed_reads"] = double(failed);
    state.SetBytesProcessed(int64_t(state.iterations() * running.FrameBytes()));
}

void BenchMemcpy(benchmark::State& state, size_t bytes) {
    std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}

// The demosaic the converted stream runs, with the options a colour camera's start-up sets.
void BenchConversion(benchmark::State& state) {
    RunningPin running(kCases[1]);
    const ULONG width = 1280, height = 960;
    std::vector<uint8_t> raw(size_t(width) * height);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = uint8_t(i * 7 + i / width);
    std::vector<uint8_t> out(size_t(width) * height * 3);
    const zeldcam::ImageDescriptor destination{out.data(), uint32_t(out.size()), zeldcam::kFourccRgb24, width, height,
                                               int32_t(width * 3)};
    const zeldcam::DemosaicOptions options = DemosaicOptionsOf(running.Device(), zeldcam::CpuFeatureFlags(),
                                                                    zeldcam::CpuExtendedFeatureFlags());
    for (auto _ : state) {
        zeldcam::Demosaic(destination, raw.data(), 0, options);
        benchmark::ClobberMemory();
    }
    state.counters["mode"] = double(options.Mode);
}

} // namespace

int main(int argc, char** argv) {
    for (const StreamCase& c : kCases) {
        const std::string name = std::string("Stream/") + c.profile + "/" + c.fourcc + "/" + std::to_string(c.width) +
                                 "x" + std::to_string(c.height);
        benchmark::RegisterBenchmark(name.c_str(), BenchStream, c)->Unit(benchmark::kMicrosecond)->UseRealTime();
    }
    for (size_t bytes : {size_t(640) * 480, size_t(1280) * 960, size_t(1280) * 960 * 3})
        benchmark::RegisterBenchmark(("Memcpy/" + std::to_string(bytes)).c_str(), BenchMemcpy, bytes)
            ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Conversion/color-f7/RGB3/1280x960", BenchConversion)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
