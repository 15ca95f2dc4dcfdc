// What the streaming tests share: a camera started on a fast clock, a pin opened the way an
// application opens it (data intersection of a published range, then open), the clock then frozen
// or run as the test wants, and the frame number read back from the pixels of a delivered frame.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "driver_src/stream/isoch_receiver.h"
#include "platform/streamclass/capture_pin.h"
#include "tests/kit/driver_pool.h"
#include "tests/stream/stream_test_support.h"

namespace streamtest {

using streamclass::CapturedFrame;
using streamclass::CapturePin;

// The format the driver's data intersection makes of `range`; empty when it refuses.
inline Bytes IntersectedFormat(kit::CameraRig& rig, const Bytes& range, size_t camera = 0) {
    Bytes format(sizeof(KS_DATAFORMAT_VIDEOINFO_PALETTE), 0);
    ULONG bytes = 0;
    if (!NT_SUCCESS(rig.Host().DataIntersection(
            rig.Device(camera), 0, reinterpret_cast<const KSDATARANGE*>(range.data()), format, &bytes)))
        return {};
    format.resize(bytes);
    return format;
}

inline const KS_DATAFORMAT_VIDEOINFOHEADER& FormatOf(const Bytes& format) {
    return *reinterpret_cast<const KS_DATAFORMAT_VIDEOINFOHEADER*>(format.data());
}

// The frame number the camera drew into the top-left blocks, read at the block centres of the top
// image row (the last buffer row of the bottom-up RGB outputs).
inline uint32_t FrameNumberOf(const uint8_t* data, ULONG fourcc, ULONG width, ULONG height) {
    ULONG bytesPerPixel = 1;
    bool bottomUp = false;
    ULONG sampleOffset = 0;
    if (fourcc == fourcc::RGB3 || fourcc == fourcc::RGB4) {
        bytesPerPixel = fourcc == fourcc::RGB3 ? 3 : 4;
        bottomUp = true;
    } else if (fourcc == fourcc::UYVY || fourcc == fourcc::Y16) {
        bytesPerPixel = 2;
        sampleOffset = fourcc == fourcc::UYVY ? 1 : 0; // the luma byte, or the high byte (sent first)
    }
    const size_t stride = size_t(width) * bytesPerPixel;
    const size_t row = bottomUp ? height - 1 - 4 : 4;
    uint32_t number = 0;
    for (ULONG block = 0; block < 32; ++block) {
        const ULONG x = block * 8 + 4;
        const bool set = x < width && data[row * stride + x * bytesPerPixel + sampleOffset] > 127;
        number = (number << 1) | (set ? 1u : 0u);
    }
    return number;
}

// A read the test builds itself, to give the driver buffers no well-behaved client would: an MDL of
// `bufferBytes` over a buffer whose header claims `frameExtent`. `onComplete` runs in the driver's
// completion context, so a test can hold the thread that completes the read.
class RawRead {
public:
    RawRead(streamclass::StreamClassHost& host, CapturePin& pin, ULONG frameExtent, ULONG bufferBytes,
            std::function<void(streamclass::Request&)> onComplete = {})
        : data_(bufferBytes, 0) {
        request_ = host.NewStreamRequest(pin.Stream(), SRB_READ_DATA);
        if (onComplete)
            request_->OnComplete(std::move(onComplete));
        request_->AttachIrp(IRP_MJ_DEVICE_CONTROL, 0);
        mdl_ = IoAllocateMdl(data_.data(), bufferBytes, FALSE, FALSE, request_->Srb().Irp);
        MmProbeAndLockPages(mdl_, UserMode, IoWriteAccess);
        headers_.header.Size = sizeof(headers_);
        headers_.header.FrameExtent = frameExtent;
        headers_.header.DataUsed = 0xDEAD;
        headers_.info.ExtendedHeaderSize = sizeof(KS_FRAME_INFO);
        request_->Srb().CommandData.DataBufferArray = &headers_.header;
        request_->Srb().NumberOfBuffers = 1;
        host.SubmitData(*request_);
    }
    ~RawRead() {
        if (request_->Completed()) {
            MmUnlockPages(mdl_);
            IoFreeMdl(mdl_);
            request_->Srb().Irp->MdlAddress = nullptr;
        }
    }
    NTSTATUS Wait() {
        return request_->WaitCompleted(std::chrono::seconds(10)) ? request_->Srb().Status : STATUS_PENDING;
    }
    const KSSTREAM_HEADER& Header() const { return headers_.header; }
    const uint8_t* Data() const { return data_.data(); }

private:
    std::unique_ptr<streamclass::Request> request_;
    struct {
        KSSTREAM_HEADER header;
        KS_FRAME_INFO info;
    } headers_{};
    std::vector<uint8_t> data_;
    PMDL mdl_ = nullptr;
};

class StreamingTest : public FormatTest {
protected:
    void StartCameras(const kit::Profiles& profiles) {
        rig = std::make_unique<kit::CameraRig>(profiles);
        for (size_t i = 0; i < profiles.size(); ++i)
            ASSERT_EQ(rig->Start(i), STATUS_SUCCESS);
    }
    void StartCamera(const std::string& profile) { StartCameras({profile}); }
    void StartCamera(sim::CameraProfile profile) {
        std::vector<sim::CameraProfile> profiles;
        profiles.push_back(std::move(profile));
        rig = std::make_unique<kit::CameraRig>(std::move(profiles));
        ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
    }
    DeviceExtension* Device(size_t camera = 0) { return rig->Extension(camera); }
    StreamExtension* Stream(size_t camera = 0) { return OpenStreamOf(Device(camera)); }
    // The open pin's frame interval (100 ns).
    LONGLONG Interval() { return Stream()->StreamFormat.VideoInfoHeader.AvgTimePerFrame; }

    // The intersected format of the range described as `text`, at `size` and `interval` when given.
    Bytes FormatFor(const std::string& text, std::optional<SIZE> size = {},
                    std::optional<LONGLONG> interval = {}, size_t camera = 0) {
        Bytes range = ClientRange(Device(camera), RangeIndexOf(Device(camera), text));
        if (size) {
            HeaderOf(range).bmiHeader.biWidth = size->cx;
            HeaderOf(range).bmiHeader.biHeight = size->cy;
        }
        if (interval)
            HeaderOf(range).AvgTimePerFrame = *interval;
        return IntersectedFormat(*rig, range, camera);
    }
    NTSTATUS OpenPin(const Bytes& format, size_t camera = 0) {
        return CapturePin::Open(rig->Host(), rig->Device(camera), format, &pin);
    }
    // Opens the range and queues `reads` buffers of the image's size in PAUSE.
    void PausePin(const std::string& text, size_t reads = 4, std::optional<SIZE> size = {}) {
        const Bytes format = FormatFor(text, size);
        ASSERT_FALSE(format.empty()) << text;
        ASSERT_EQ(OpenPin(format), STATUS_SUCCESS) << text;
        ASSERT_EQ(pin->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
        pin->QueueReads(reads, FormatOf(format).VideoInfoHeader.bmiHeader.biSizeImage);
    }
    // ... and runs it.
    void RunPin(const std::string& text, size_t reads = 4, std::optional<SIZE> size = {}) {
        ASSERT_NO_FATAL_FAILURE(PausePin(text, reads, size));
        ASSERT_EQ(pin->SetState(KSSTATE_RUN), STATUS_SUCCESS);
    }

    // Frozen-clock streaming: steps virtual time by `units` and lets the bus catch up with it.
    void Step(LONGLONG units) {
        kclock::Advance(units);
        rig->Bus().Isoch().Settle();
    }
    // Takes channel `channel` on the bus as another node's stream would.
    void TakeChannel(ULONG channel) {
        IRB irb{};
        irb.FunctionNumber = REQUEST_ISOCH_ALLOCATE_CHANNEL;
        irb.u.IsochAllocateChannel.nRequestedChannel = channel;
        ASSERT_EQ(rig->Bus().Isoch().Execute(irb), STATUS_SUCCESS) << channel;
    }
    // The next completed read (real-time bound: the frame path may run on the conversion thread).
    CapturedFrame Next() {
        CapturedFrame frame;
        EXPECT_TRUE(pin->NextFrame(&frame, std::chrono::seconds(10))) << "no frame came";
        return frame;
    }

    // Closes the pin and removes the cameras, still on the test's clock (a camera left sending
    // would otherwise have the bus catch up with every cycle of a running clock first).
    void StopCameras() {
        pin.reset();
        rig.reset();
        kclock::SetSpeed(200);
    }
    void TearDown() override {
        StopCameras();
        FormatTest::TearDown();
    }

    std::unique_ptr<kit::CameraRig> rig;
    std::unique_ptr<CapturePin> pin;
};

} // namespace streamtest
