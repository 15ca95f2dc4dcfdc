// The adapter entry, the dispatcher's table, stream information, Plug and Play, surprise removal
// and the request time-out handler, through the stream-class stand-in.
#include <gtest/gtest.h>

#include "driver_src/device/adapter.h"
#include "driver_src/device/bus_requests.h"
#include "driver_src/device/register_access.h"
#include "driver_src/device/register_map.h"
#include "driver_src/stream/stream_extension.h"
#include "tests/kit/camera_rig.h"

namespace {

TEST(AdapterEntry, RegistersTheAdapterWithItsRecord) {
    kit::CameraRig rig;
    const HW_INITIALIZATION_DATA& r = rig.Host().Registration();
    // The registration record covers the adapter as a whole. It has no interrupt handler and no
    // DMA, and sizes the per-request extension for an IRB and the per-stream extension for one
    // StreamExtension.
    EXPECT_EQ(r.HwInitializationDataSize, sizeof(HW_INITIALIZATION_DATA));
    EXPECT_EQ(r.HwInterrupt, nullptr);
    EXPECT_EQ(r.HwReceivePacket, &AdapterReceivePacket);
    EXPECT_NE(r.HwCancelPacket, nullptr);
    EXPECT_EQ(r.HwRequestTimeoutHandler, &AdapterTimeoutHandler);
    EXPECT_EQ(r.DeviceExtensionSize, sizeof(DeviceExtension));
    EXPECT_EQ(r.PerRequestExtensionSize, sizeof(IRB));
    EXPECT_EQ(r.PerStreamExtensionSize, sizeof(StreamExtension));
    EXPECT_EQ(r.FilterInstanceExtensionSize, 0u);
    EXPECT_FALSE(r.BusMasterDMA);
    EXPECT_FALSE(r.Dma24BitAddresses);
    EXPECT_EQ(r.BufferAlignment, 3u);
    // Synchronization is turned off, so the driver's handlers are not serialized for it by the
    // class driver.
    EXPECT_TRUE(r.TurnOffSynchronization);
    EXPECT_EQ(r.DmaBufferSize, 0u);
    EXPECT_EQ(r.NumNameExtensions, 0u);
}

class AdapterDispatch : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test starts from a rig prepared as start-up would leave it. The log is cleared so
        // that any later bus traffic belongs to that test alone.
        rig.PrepareAsStartupWould();
        rig.Bus().ClearLog();
    }
    // Opens a stand-in pin in `state` (the pin's own handlers come with streaming).
    void OpenPinIn(KSSTATE state) {
        // The pin is a bare StreamExtension with only its state set, registered as the extension's
        // open stream.
        pin.StreamState = state;
        rig.Extension()->OpenStream = &pin;
    }
    // Clears the open-stream pointer so the extension keeps no pointer to the fixture's pin once
    // the test ends.
    void TearDown() override { rig.Extension()->OpenStream = nullptr; }

    kit::CameraRig rig;
    StreamExtension pin{};
};

TEST_F(AdapterDispatch, UnrecognisedCommandsAreNotImplementedAndCompletedOnce) {
    // A mix of command codes the dispatcher has no entry for. Each must be refused, completed
    // exactly once and cause no bus traffic.
    for (ULONG command : {0x103u, 0x104u, 0x10Bu, 0x10Du, 0x001u, 0x1FFu}) {
        auto request = rig.Send(SRB_COMMAND(command));
        EXPECT_EQ(request->Srb().Status, STATUS_NOT_IMPLEMENTED) << std::hex << command;
        EXPECT_EQ(request->Completions(), 1) << std::hex << command;
    }
    EXPECT_TRUE(rig.Bus().Log().empty());
}

TEST_F(AdapterDispatch, CloseStreamIsCompletedOnceByItsHandler) {
    // Close-stream arrives both as a device request and flagged as a stream request. Either way
    // its handler completes it exactly once.
    for (ULONG flags : {0u, SRB_HW_FLAGS_STREAM_REQUEST}) {
        auto request = rig.Send(SRB_CLOSE_STREAM, [&](HW_STREAM_REQUEST_BLOCK& srb) { srb.Flags = flags; });
        EXPECT_EQ(request->Srb().Status, STATUS_SUCCESS);
        EXPECT_EQ(request->Completions(), 1) << "flags " << flags;
    }
}

TEST_F(AdapterDispatch, StreamInformationBeforeStartUp) {
    std::vector<uint8_t> buffer;
    ASSERT_EQ(rig.Host().GetStreamInfo(rig.Device(), buffer), STATUS_SUCCESS);
    const auto& descriptor = *reinterpret_cast<const HW_STREAM_DESCRIPTOR*>(buffer.data());
    const HW_STREAM_HEADER& header = descriptor.StreamHeader;
    // Before start-up the driver offers a single output pin in the video and capture categories,
    // with no topology nodes, formats or device properties yet.
    EXPECT_EQ(header.NumberOfStreams, 1u);
    EXPECT_EQ(header.SizeOfHwStreamInformation, sizeof(HW_STREAM_INFORMATION));
    EXPECT_EQ(header.NumDevPropArrayEntries, 0u);
    ASSERT_NE(header.Topology, nullptr);
    ASSERT_EQ(header.Topology->CategoriesCount, 2u);
    EXPECT_EQ(header.Topology->Categories[0], KSCATEGORY_VIDEO);
    EXPECT_EQ(header.Topology->Categories[1], KSCATEGORY_CAPTURE);
    EXPECT_EQ(header.Topology->TopologyNodesCount, 0u);
    EXPECT_EQ(header.NumDevEventArrayEntries, 0u);
    EXPECT_EQ(header.NumDevMethodArrayEntries, 0);

    const HW_STREAM_INFORMATION& stream = descriptor.StreamInfo;
    EXPECT_EQ(stream.NumberOfPossibleInstances, 1u);
    EXPECT_EQ(stream.DataFlow, KSPIN_DATAFLOW_OUT);
    EXPECT_TRUE(stream.DataAccessible);
    EXPECT_EQ(stream.NumberOfFormatArrayEntries, 0u);
    EXPECT_EQ(*stream.Category, PINNAME_VIDEO_CAPTURE);
    EXPECT_EQ(*stream.Name, PINNAME_VIDEO_CAPTURE);
    EXPECT_EQ(stream.MediumsCount, 0u);
    EXPECT_FALSE(stream.BridgeStream);

    struct Expected {
        const GUID* set;
        ULONG id, minProperty, minData, serialized;
    } expected[] = {
        {&KSPROPSETID_Connection, KSPROPERTY_CONNECTION_ALLOCATORFRAMING, 24, 24, 4},
        {&PROPSETID_VIDCAP_DROPPEDFRAMES, KSPROPERTY_DROPPEDFRAMES_CURRENT, 48, 48, 0},
    };
    // The pin carries exactly two property sets, each get-only with one item: allocator framing
    // (24 bytes, serialized 4) and dropped frames (48 bytes).
    ASSERT_EQ(stream.NumStreamPropArrayEntries, 2u);
    for (size_t i = 0; i < 2; ++i) {
        const KSPROPERTY_SET& set = stream.StreamPropertiesArray[i];
        EXPECT_EQ(*set.Set, *expected[i].set);
        ASSERT_EQ(set.PropertiesCount, 1u);
        const KSPROPERTY_ITEM& item = set.PropertyItem[0];
        EXPECT_EQ(item.PropertyId, expected[i].id);
        EXPECT_TRUE(item.GetSupported);
        EXPECT_FALSE(item.SetSupported);
        EXPECT_EQ(item.MinProperty, expected[i].minProperty);
        EXPECT_EQ(item.MinData, expected[i].minData);
        EXPECT_EQ(item.SerializedSize, expected[i].serialized);
    }
}

TEST_F(AdapterDispatch, PlugAndPlayAnswersOnlyACancelledRemoval) {
    struct Case {
        UCHAR major, minor;
        std::optional<KSSTATE> pinState;
        NTSTATUS expected;
    } cases[] = {
        {IRP_MJ_POWER, IRP_MN_CANCEL_REMOVE_DEVICE, {}, STATUS_NOT_IMPLEMENTED},
        {IRP_MJ_PNP, IRP_MN_CANCEL_REMOVE_DEVICE, {}, STATUS_SUCCESS},
        {IRP_MJ_PNP, IRP_MN_CANCEL_REMOVE_DEVICE, KSSTATE_STOP, STATUS_SUCCESS},
        {IRP_MJ_PNP, IRP_MN_CANCEL_REMOVE_DEVICE, KSSTATE_ACQUIRE, STATUS_SUCCESS},
        {IRP_MJ_PNP, IRP_MN_CANCEL_REMOVE_DEVICE, KSSTATE_PAUSE, STATUS_NOT_SUPPORTED},
        {IRP_MJ_PNP, IRP_MN_CANCEL_REMOVE_DEVICE, KSSTATE_RUN, STATUS_NOT_SUPPORTED},
        {IRP_MJ_PNP, IRP_MN_QUERY_REMOVE_DEVICE, {}, STATUS_NOT_IMPLEMENTED},
        {IRP_MJ_PNP, IRP_MN_QUERY_STOP_DEVICE, {}, STATUS_NOT_IMPLEMENTED},
    };
    for (const Case& c : cases) {
        // Each case starts without a pin, so a pin state from an earlier case cannot leak into the
        // next one.
        rig.Extension()->OpenStream = nullptr;
        if (c.pinState)
            OpenPinIn(*c.pinState);
        auto request = rig.Host().NewRequest(rig.Device(), SRB_UNKNOWN_DEVICE_COMMAND);
        request->AttachIrp(c.major, c.minor);
        EXPECT_EQ(rig.Host().Send(*request), c.expected)
            << "major " << int(c.major) << " minor " << int(c.minor) << " state "
            << (c.pinState ? *c.pinState : -1);
        EXPECT_EQ(request->Completions(), 1);
    }
    // A request that carries no IRP at all is not one we can judge.
    EXPECT_EQ(rig.Send(SRB_UNKNOWN_DEVICE_COMMAND)->Srb().Status, STATUS_NOT_IMPLEMENTED);
}

TEST_F(AdapterDispatch, SurpriseRemovalRefusesWritesWithoutBusTraffic) {
    DeviceExtension* device = rig.Extension();
    // A bus-reset notification is registered first, so the removal has something to deregister.
    ASSERT_EQ(SetBusResetNotification(device, true), STATUS_SUCCESS);
    OpenPinIn(KSSTATE_RUN);
    rig.Bus().ClearLog();

    EXPECT_EQ(rig.Send(SRB_SURPRISE_REMOVAL)->Srb().Status, STATUS_SUCCESS);
    EXPECT_EQ(pin.StreamState, KSSTATE_STOP) << "the open pin is stopped";
    // The removal also stops the open pin.
    EXPECT_EQ(rig.Bus().ResetRegistrations(0), 0u);
    rig.Bus().ClearLog();

    // After removal, register writes fail with STATUS_DEVICE_REMOVED before anything reaches the
    // bus.
    EXPECT_EQ(WriteRegister(device, CommandRegister(device, regs::ISO_EN), regs::kIsoEnableOn),
              STATUS_DEVICE_REMOVED);
    EXPECT_TRUE(rig.Bus().Log().empty());
    ULONG value = 0;
    EXPECT_EQ(ReadRegister(device, CommandRegister(device, regs::ISO_EN), &value), STATUS_SUCCESS)
        << "reads still reach the bus";
    // A read still produces exactly one bus request.
    EXPECT_EQ(rig.Bus().Log().size(), 1u);

    // A second removal repeats the deregistration and does no harm.
    rig.Bus().ClearLog();
    EXPECT_EQ(rig.Send(SRB_SURPRISE_REMOVAL)->Srb().Status, STATUS_SUCCESS);
    // The repeated removal sends one more reset-notification request and no asynchronous writes.
    EXPECT_EQ(kit::RequestsOf(rig.Bus(), REQUEST_BUS_RESET_NOTIFICATION).size(), 1u);
    EXPECT_EQ(kit::RequestsOf(rig.Bus(), REQUEST_ASYNC_WRITE).size(), 0u);
}

TEST_F(AdapterDispatch, TimeOutHandlerKeepsStreamRequestsAliveOnlyWhileAPinIsOpen) {
    // Each request is tracked with its counter at 1 and its original at 10, then given one tick. A
    // stream request is restarted at 10 only while a pin is open. Otherwise, and for a device
    // request, the counter runs down to 0.
    struct Case {
        ULONG flags;
        bool pinOpen;
        ULONG counterAfter;
    } cases[] = {
        {SRB_HW_FLAGS_STREAM_REQUEST, true, 10}, // restarted at its initial value
        {SRB_HW_FLAGS_STREAM_REQUEST, false, 0},
        {0, true, 0}, // a device request's count is left alone
    };
    for (const Case& c : cases) {
        rig.Extension()->OpenStream = c.pinOpen ? &pin : nullptr;
        auto request = rig.Host().NewRequest(rig.Device(), SRB_READ_DATA);
        request->Srb().Flags = c.flags;
        request->Srb().TimeoutOriginal = 10;
        request->Srb().TimeoutCounter = 1;
        rig.Host().TrackOutstanding(*request);
        rig.Host().TickTimeouts();
        EXPECT_EQ(request->Srb().TimeoutCounter, c.counterAfter) << c.flags << " " << c.pinOpen;
    }
}

// The pool's outstanding-block count must return to its starting value once the rig is destroyed
// at the closing brace. The rig first goes through start-up, a stream-information query, a
// register read and a surprise removal.
TEST(DriverLifetime, ShutdownLeavesNoPoolAllocationBehind) {
    size_t before = pool::OutstandingBlocks();
    {
        kit::CameraRig rig;
        ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
        std::vector<uint8_t> info;
        EXPECT_EQ(rig.Host().GetStreamInfo(rig.Device(), info), STATUS_SUCCESS);
        rig.Bus().Reset();
        ULONG value;
        EXPECT_EQ(ReadRegister(rig.Extension(), 0xF1F00014, &value), STATUS_SUCCESS);
        EXPECT_EQ(rig.Send(SRB_SURPRISE_REMOVAL)->Srb().Status, STATUS_SUCCESS);
    }
    EXPECT_EQ(pool::OutstandingBlocks(), before);
}

} // namespace
