// Frame delivery: every lost frame counted once and by its reason on both paths, buffers that cannot
// take a frame, a frame with no free copy for the conversion thread, grey frames read as RGB, the
// dropped-frames estimate, frames without a master clock, the overlay, a failed RUN, and surprise
// removal while running.
#include "driver_src/stream/frame_delivery.h"

#include <future>
#include <thread>

#include "driver_src/device/register_map.h"
#include "sim/scene.h"
#include "tests/stream/streaming_support.h"

namespace {

using namespace streamtest;

class FrameDelivery : public StreamingTest {
protected:
    // What the pin's dropped-frames property answers now; `returned` receives the bytes it reported.
    KSPROPERTY_DROPPEDFRAMES_CURRENT_S DroppedFrames(ULONG* returned = nullptr) {
        KSPROPERTY_DROPPEDFRAMES_CURRENT_S dropped{};
        ULONG bytes = 0;
        EXPECT_EQ(pin->GetProperty(PROPSETID_VIDCAP_DROPPEDFRAMES, KSPROPERTY_DROPPEDFRAMES_CURRENT, &dropped,
                                   sizeof(dropped), &bytes),
                  STATUS_SUCCESS);
        if (returned != nullptr)
            *returned = bytes;
        return dropped;
    }

    // The conversion thread counts on its own time: wait (bounded) for it.
    void WaitForDrops(ULONGLONG count) {
        for (int i = 0; i < 1000 && Stream()->Stats.DropCount.load() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // A monochrome camera: its 8-bit Format_7 mode is offered as RGB24 too, made by the conversion
    // thread.
    void StartMonochromeCamera() {
        StartCamera(Format7Profile(R"("max_image_size": [640, 480], "unit_size": [8, 8],
                                      "unit_position": [8, 8], "color_codings": ["Mono8"],
                                      "packet": {"unit": 64, "max": 4096})"));
    }
    // Pixels of a bottom-up RGB24 image that are not the grey of the camera's frame `number` (as
    // the camera renders it with its current settings) in all three channels.
    size_t PixelsNotGrey(const uint8_t* rgb, uint32_t number) {
        const sim::FrameSettings settings = rig->Camera().CurrentTransmitSettings().frame;
        const size_t width = settings.width, height = settings.height;
        std::vector<uint8_t> grey(sim::ImageBytes(settings.coding, settings.width, settings.height));
        sim::RenderFrame(rig->Camera().Profile().scene, settings, number, grey.data());
        size_t wrong = 0;
        for (size_t y = 0; y < height; ++y) {
            const uint8_t* row = rgb + (height - 1 - y) * width * 3;
            for (size_t x = 0; x < width; ++x) {
                const uint8_t g = grey[y * width + x];
                wrong += row[3 * x] != g || row[3 * x + 1] != g || row[3 * x + 2] != g;
            }
        }
        return wrong;
    }
    uint32_t NumberOfRgb(const uint8_t* rgb) {
        const KS_BITMAPINFOHEADER& bitmap = Stream()->StreamFormat.VideoInfoHeader.bmiHeader;
        return FrameNumberOf(rgb, fourcc::RGB3, ULONG(bitmap.biWidth), ULONG(bitmap.biHeight));
    }
};

struct PathCase {
    const char* profile;
    const char* range;
    bool converted;
};
const PathCase kPaths[] = {
    {"mono-fixed", "Y800 640x480", false},
    {"yuv-fixed", "RGB3 640x480", true},
};

TEST_F(FrameDelivery, FramesWithoutARequestAreCountedAndTheNextPictureNumberSkipsThem) {
    for (const PathCase& path : kPaths) {
        SCOPED_TRACE(path.profile);
        StartCamera(path.profile);
        kclock::Freeze();
        RunPin(path.range, 1);
        Step(Interval());
        const CapturedFrame first = Next();
        ASSERT_EQ(first.status, STATUS_SUCCESS);
        for (int i = 0; i < 3; ++i)
            Step(Interval());
        WaitForDrops(3);
        EXPECT_EQ(Stream()->Stats.SrbDrops.load(), 3u);
        EXPECT_EQ(Stream()->Stats.DropCount.load(), 3u) << "each counted once";
        pin->Requeue(first.slot);
        Step(Interval());
        const CapturedFrame next = Next();
        EXPECT_EQ(next.info.PictureNumber, first.info.PictureNumber + 4);
        EXPECT_EQ(next.info.DropCount, 3);
        EXPECT_EQ(Stream()->Stats.Delivered.load(), 2u);

        ULONG returned = 0;
        const KSPROPERTY_DROPPEDFRAMES_CURRENT_S dropped = DroppedFrames(&returned);
        EXPECT_EQ(returned, 48u);
        EXPECT_EQ(dropped.DropCount, 3);
        EXPECT_EQ(dropped.PictureNumber, 5);
        EXPECT_EQ(dropped.AverageFrameSize, Stream()->StreamFormat.VideoInfoHeader.bmiHeader.biSizeImage);
        StopCameras();
    }
}

TEST_F(FrameDelivery, ABufferThatCannotTakeTheFrameIsCancelledAndTheLossCountedOnce) {
    struct Case {
        const char* what;
        ULONG extentShortBy, bufferShortBy; // bytes less than the image
        bool shortFrame;
        ULONGLONG directDrops, convertedDrops, dataDrops;
    } cases[] = {
        // The bus ends a short frame at the next frame's start, which finds no request either.
        {"a short frame", 0, 0, true, 2, 2, 1},
        {"an extent beyond the buffer", 0, 1000, false, 0, 1, 0},
        {"a buffer smaller than the image", 1000, 1000, false, 0, 1, 0},
    };
    for (const PathCase& path : kPaths) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(path.profile) + ": " + c.what);
            StartCamera(path.profile);
            kclock::Freeze();
            RunPin(path.range, 0);
            const ULONG image = Stream()->StreamFormat.VideoInfoHeader.bmiHeader.biSizeImage;
            if (c.shortFrame)
                rig->Camera().InjectTransmitFault({sim::TransmitFault::ShortFrame, 0, 10});
            {
                RawRead read(rig->Host(), *pin, image - c.extentShortBy, image - c.bufferShortBy);
                Step(Interval());
                if (c.shortFrame)
                    Step(Interval());
                EXPECT_EQ(read.Wait(), STATUS_CANCELLED);
                EXPECT_EQ(read.Header().DataUsed, 0u);
                const ULONGLONG drops = path.converted ? c.convertedDrops : c.directDrops;
                WaitForDrops(drops);
                EXPECT_EQ(Stream()->Stats.DropCount.load(), drops);
                EXPECT_EQ(Stream()->Stats.DataDrops.load(), c.dataDrops);
                EXPECT_EQ(Stream()->Stats.Delivered.load(), 0u);
            } // the read goes before the stream class that made it
            StopCameras();
        }
    }
}

// The conversion thread is held inside its first completion, so that the frame copies fill up: the
// two left take the next frames, and every frame after them finds none. Those are lost and counted,
// and the frames already copied come out whole and in order once the thread goes on.
TEST_F(FrameDelivery, AFrameWithNoFreeCopyIsLostAndCountedAndTheCopiedFramesStayWhole) {
    StartMonochromeCamera();
    kclock::Freeze();
    RunPin("RGB3 640x480", 0);
    const ULONG image = Stream()->StreamFormat.VideoInfoHeader.bmiHeader.biSizeImage;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    RawRead held(rig->Host(), *pin, image, image, [released](streamclass::Request&) {
        EXPECT_EQ(released.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    });
    Step(Interval());
    // No early return until the thread is released: it runs inside `held`.
    EXPECT_EQ(held.Wait(), STATUS_SUCCESS);
    const uint32_t first = NumberOfRgb(held.Data());

    for (int i = 0; i < 4; ++i)
        Step(Interval());
    EXPECT_EQ(Stream()->Stats.QueueDrops.load(), 2u);
    EXPECT_EQ(Stream()->Stats.DropCount.load(), 2u);
    EXPECT_EQ(Stream()->Stats.SrbDrops.load(), 0u);
    pin->QueueReads(2, image);
    release.set_value();
    for (uint32_t k = 1; k <= 2; ++k) {
        const CapturedFrame frame = Next();
        ASSERT_EQ(frame.status, STATUS_SUCCESS);
        EXPECT_EQ(NumberOfRgb(frame.data), first + k) << "the frame copied, not a later one";
        EXPECT_EQ(PixelsNotGrey(frame.data, first + k), 0u);
        EXPECT_EQ(frame.info.DropCount, 2);
        pin->Requeue(frame.slot);
    }

    // Every copy is free again: the next frame is converted as usual.
    Step(Interval());
    const CapturedFrame next = Next();
    ASSERT_EQ(next.status, STATUS_SUCCESS);
    EXPECT_EQ(NumberOfRgb(next.data), first + 5);
    EXPECT_EQ(next.info.PictureNumber, 6);
    EXPECT_EQ(Stream()->Stats.QueueDrops.load(), 2u);
    const KSPROPERTY_DROPPEDFRAMES_CURRENT_S dropped = DroppedFrames();
    EXPECT_EQ(dropped.DropCount, 2);
    EXPECT_EQ(dropped.PictureNumber, 6);
}

// A monochrome camera's frames read as RGB24: each pixel's three channels carry its grey, and the
// image's top row is the buffer's last (RGB is stored bottom-up). A width that is no multiple of 16
// leaves a tail to the vector routines.
TEST_F(FrameDelivery, GreyFramesReadAsRgbCarryTheGreyInEveryChannelBottomUp) {
    struct Case {
        const char* range;
        std::optional<SIZE> size;
    } cases[] = {
        {"RGB3 640x480", std::nullopt},
        {"RGB3 96x96..640x480/8x8", SIZE{328, 240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        StartMonochromeCamera();
        kclock::Freeze();
        RunPin(c.range, 2, c.size);
        ASSERT_TRUE(Stream()->NeedsConversion);
        const KS_BITMAPINFOHEADER& bitmap = Stream()->StreamFormat.VideoInfoHeader.bmiHeader;
        for (int k = 0; k < 2; ++k) {
            Step(rig->Camera().CurrentTransmitSettings().frameInterval); // the size's own, not the asked
            const CapturedFrame frame = Next();
            ASSERT_EQ(frame.status, STATUS_SUCCESS);
            EXPECT_EQ(frame.header.DataUsed, ULONG(bitmap.biWidth * bitmap.biHeight * 3));
            EXPECT_EQ(PixelsNotGrey(frame.data, NumberOfRgb(frame.data)), 0u);
            pin->Requeue(frame.slot);
        }
        StopCameras();
    }
}

TEST(DroppedFramesEstimate, CountsTheFramesDueAndNotDelivered) {
    struct Case {
        LONGLONG now, timeBase, interval;
        ULONGLONG delivered, expected;
    } cases[] = {
        {10'000'000, 333'333, 333'333, 25, 5}, // (10000000 - 333333) / 333333 + 1 - 25
        {10'000'000, 333'333, 333'333, 40, 0}, // more delivered than due
        {100, 333'333, 333'333, 0, 0},         // before the first frame is due
        {10'000'000, 333'333, 0, 0, 0},        // no interval: nothing can be due
        {10'000'000, 333'333, -5, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EstimateDroppedFrames(c.now, c.timeBase, c.interval, c.delivered), c.expected) << c.delivered;
}

TEST_F(FrameDelivery, WithoutAMasterClockFramesCarryNoTimeButTheirDuration) {
    StartCamera("mono-fixed");
    kclock::Freeze();
    RunPin("Y800 640x480", 1);
    auto request = rig->Host().NewStreamRequest(pin->Stream(), SRB_INDICATE_MASTER_CLOCK);
    request->Srb().CommandData.MasterClockHandle = nullptr;
    ASSERT_EQ(rig->Host().Send(*request), STATUS_SUCCESS);
    Step(Interval());
    const CapturedFrame frame = Next();
    EXPECT_EQ(frame.status, STATUS_SUCCESS);
    EXPECT_EQ(frame.header.PresentationTime.Time, 0);
    EXPECT_EQ(frame.header.OptionsFlags & 0x110u, 0u);
    EXPECT_EQ(frame.header.Duration, Interval());
}

TEST_F(FrameDelivery, TheOverlayWritesItsTwoLinesIntoTheFrame) {
    StartCamera("mono-fixed");
    kclock::Freeze();
    RunPin("Y800 640x480", 1);
    Step(Interval());
    CapturedFrame frame = Next();
    const Bytes plain(frame.data, frame.data + 640 * 480);
    Device()->OverlayEnabled = TRUE;
    pin->Requeue(frame.slot);
    Step(Interval());
    frame = Next();
    // The scene's moving edge changes whole columns between frames; the text changes the rows of
    // its two lines (y 20 and 40, 7 rows each) and nothing else.
    const auto changed = [&](size_t row, size_t x) { return frame.data[row * 640 + x] != plain[row * 640 + x]; };
    std::vector<bool> edgeColumn(640, false);
    for (size_t x = 0; x < 640; ++x)
        for (size_t row = 100; row < 480; ++row)
            edgeColumn[x] = edgeColumn[x] || changed(row, x);
    size_t changedInLines = 0, changedElsewhere = 0;
    for (size_t row = 8; row < 480; ++row) // below the frame-number blocks
        for (size_t x = 0; x < 640; ++x)
            if (changed(row, x) && !edgeColumn[x])
                ++((row >= 20 && row < 60 && x >= 20) ? changedInLines : changedElsewhere);
    EXPECT_GT(changedInLines, 200u);
    EXPECT_EQ(changedElsewhere, 0u);
}

TEST_F(FrameDelivery, AFailedRunIsUndoneAndARetryStreams) {
    StartCamera("color-f7");
    kclock::Freeze();
    ASSERT_NO_FATAL_FAILURE(PausePin("RGB3 1280x960", 2));
    rig->Camera().FailRegister(Device()->CommandRegisterBase + regs::ISO_EN, sim::RegisterAccess::Write);
    EXPECT_FALSE(NT_SUCCESS(pin->SetState(KSSTATE_RUN)));
    KSSTATE state{};
    pin->GetState(&state);
    EXPECT_EQ(state, KSSTATE_PAUSE);
    EXPECT_EQ(rig->Bus().Isoch().AttachedListCount(), 0u) << "no buffer left attached";
    EXPECT_FALSE(Device()->StreamRunning);
    EXPECT_EQ(Stream()->Receiver->WorkerThread, nullptr) << "no conversion thread left";
    EXPECT_EQ(pin->Outstanding(), 2u) << "the reads stay queued";

    rig->Camera().ClearRegisterFaults();
    ASSERT_EQ(pin->SetState(KSSTATE_RUN), STATUS_SUCCESS);
    ASSERT_EQ(pin->SetState(KSSTATE_RUN), STATUS_SUCCESS) << "RUN while running changes nothing";
    Step(Interval());
    EXPECT_EQ(Next().status, STATUS_SUCCESS);
}

TEST_F(FrameDelivery, SurpriseRemovalWhileRunningCompletesEveryReadAndCloseStillWorks) {
    StartCamera("color-f7");
    kclock::Freeze();
    RunPin("RGB3 1280x960", 3);
    Step(Interval());
    pin->Requeue(Next().slot);
    ASSERT_EQ(rig->Send(SRB_SURPRISE_REMOVAL)->Srb().Status, STATUS_SUCCESS);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Next().status, STATUS_DEVICE_REMOVED);
    EXPECT_EQ(pin->Outstanding(), 0u);
    pin->Requeue(0);
    EXPECT_EQ(Next().status, STATUS_DEVICE_REMOVED) << "no read is taken any more";
    EXPECT_EQ(pin->Close(), STATUS_SUCCESS);
    EXPECT_EQ(rig->Bus().Isoch().ResourceCount(), 0u);
}

} // namespace
