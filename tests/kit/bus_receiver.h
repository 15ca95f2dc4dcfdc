// A receiver written directly on the bus API, as a driver's reception is: it programs a simulated
// camera over asynchronous writes (its first mode: the first Format_7 mode at full size in its last
// colour coding and largest packet, or the first fixed mode at the fastest rate up to 30 fps),
// allocates a channel and a resource, attaches whole-frame buffers, listens and sets ISO_EN.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/camera.h"
#include "sim/iidc_registers.h"
#include "sim/video_modes.h"
#include "tests/kit/bus_test_support.h"

namespace bustest {

// What the receiver chose to stream and what it expects of every frame.
struct StreamPlan {
    std::string mode; // for messages: "Format_7 mode 0 Raw8 1280x960" and the like
    uint32_t packetBytes = 0;
    uint32_t packets = 0; // per frame, the last one padded
    uint32_t FrameBufferBytes() const { return packetBytes * packets; }
};

class CameraReceiver {
public:
    static constexpr ULONG kChannel = 5;

    CameraReceiver(bus1394::Bus& bus, PDEVICE_OBJECT device, sim::Camera& camera)
        : bus_(bus), device_(device), camera_(camera), base_(camera.Profile().commandRegsBase) {}

    // Command registers by offset, other registers by address.
    uint32_t Read(uint32_t offset) { return ReadQuadlet(bus_, device_, base_ + offset); }
    NTSTATUS Write(uint32_t offset, uint32_t value) {
        return WriteQuadlet(bus_, device_, base_ + offset, value);
    }

    // Programs the camera's first mode and the channel; the plan says what frames to expect.
    NTSTATUS Program(StreamPlan& plan) {
        const uint32_t formats = Read(sim::iidc::V_FORMAT_INQ);
        NTSTATUS status = (formats & sim::iidc::ListBit(sim::kFormat7)) ? ProgramFormat7(plan)
                                                                        : ProgramFixed(formats, plan);
        if (!NT_SUCCESS(status))
            return status;
        const bool s800 = camera_.Profile().speedFlags == SPEED_FLAGS_800;
        return Write(sim::iidc::ISO_CHANNEL_SPEED,
                     s800 ? 0x8000 | kChannel << 8 | 3 : kChannel << 28 | 2u << 24);
    }

    // Takes the channel and a resource, attaches the buffers and listens; then sets ISO_EN.
    NTSTATUS Start(const std::vector<ReceiveBuffer*>& buffers, uint32_t packetBytes) {
        IRB channel{};
        channel.FunctionNumber = REQUEST_ISOCH_ALLOCATE_CHANNEL;
        channel.u.IsochAllocateChannel.nRequestedChannel = kChannel;
        NTSTATUS status = Call(device_, channel);
        if (!NT_SUCCESS(status))
            return status;
        IRB resource{};
        resource.FunctionNumber = REQUEST_ISOCH_ALLOCATE_RESOURCES;
        auto& request = resource.u.IsochAllocateResources;
        request.fulSpeed = camera_.Profile().speedFlags;
        request.fulFlags = RESOURCE_USED_IN_LISTENING | RESOURCE_STRIP_ADDITIONAL_QUADLETS;
        request.nChannel = kChannel;
        request.nMaxBytesPerFrame = packetBytes;
        request.nNumberOfBuffers = ULONG(buffers.size());
        request.nMaxBufferSize = buffers.front()->descriptors.front().ulLength;
        request.nQuadletsToStrip = 1;
        if (!NT_SUCCESS(status = Call(device_, resource)))
            return status;
        resource_ = request.hResource;
        for (ReceiveBuffer* buffer : buffers)
            if (!NT_SUCCESS(status = Buffers(REQUEST_ISOCH_ATTACH_BUFFERS, *buffer)))
                return status;
        IRB listen{};
        listen.FunctionNumber = REQUEST_ISOCH_LISTEN;
        listen.u.IsochListen.hResource = resource_;
        if (!NT_SUCCESS(status = Call(device_, listen)))
            return status;
        return Write(sim::iidc::ISO_EN, 0x80000000);
    }

    // Attaches or detaches one buffer.
    NTSTATUS Buffers(ULONG function, ReceiveBuffer& buffer) {
        IRB irb{};
        irb.FunctionNumber = function;
        irb.u.IsochAttachBuffers.hResource = resource_;
        irb.u.IsochAttachBuffers.nNumberOfDescriptors = ULONG(buffer.descriptors.size());
        irb.u.IsochAttachBuffers.pIsochDescriptor = buffer.descriptors.data();
        return Call(device_, irb);
    }

private:
    static constexpr uint32_t kRegisterSpace = 0xF0000000;
    // Format_7 registers, offsets from a mode's block.
    static constexpr uint32_t kMaxImageSize = 0x000, kImagePosition = 0x008, kImageSize = 0x00C,
                              kColorCodingId = 0x010, kColorCodingInq = 0x014, kTotalBytesLo = 0x03C,
                              kPacketParameters = 0x040, kBytePerPacket = 0x044;

    static uint32_t FirstListed(uint32_t word) {
        uint32_t n = 0;
        while (n < 32 && !(word & sim::iidc::ListBit(n)))
            ++n;
        return n;
    }

    NTSTATUS WriteVideoMode(uint32_t format, uint32_t mode) {
        NTSTATUS status = Write(sim::iidc::CUR_V_FORMAT, sim::iidc::VideoCodeWord(format));
        return NT_SUCCESS(status) ? Write(sim::iidc::CUR_V_MODE, sim::iidc::VideoCodeWord(mode)) : status;
    }

    NTSTATUS ProgramFormat7(StreamPlan& plan) {
        const uint32_t mode = FirstListed(Read(sim::iidc::V_MODE_INQ(sim::kFormat7)));
        const uint32_t csr = kRegisterSpace | Read(sim::iidc::V_CSR_INQ_7(mode)) << 2;
        const uint32_t size = ReadQuadlet(bus_, device_, csr + kMaxImageSize);
        const uint32_t codings = ReadQuadlet(bus_, device_, csr + kColorCodingInq);
        if (codings == 0)
            return STATUS_NOT_SUPPORTED;
        const uint32_t coding = 31 - uint32_t(__builtin_ctz(codings)); // the last one offered
        const uint32_t packet = ReadQuadlet(bus_, device_, csr + kPacketParameters) & 0xFFFF; // the maximum
        NTSTATUS status = WriteVideoMode(sim::kFormat7, mode);
        for (auto [offset, value] : {std::pair{kImageSize, size},
                                     {kImagePosition, 0u},
                                     {kColorCodingId, coding << 24},
                                     {kBytePerPacket, packet << 16}})
            if (NT_SUCCESS(status))
                status = WriteQuadlet(bus_, device_, csr + offset, value);
        if (!NT_SUCCESS(status))
            return status;
        const uint32_t total = ReadQuadlet(bus_, device_, csr + kTotalBytesLo);
        plan.packetBytes = packet;
        plan.packets = (total + packet - 1) / packet;
        plan.mode = "Format_7 mode " + std::to_string(mode) + " " +
                    sim::ColorCodingName(sim::ColorCoding(coding)) + " " + std::to_string(size >> 16) + "x" +
                    std::to_string(size & 0xFFFF);
        return STATUS_SUCCESS;
    }

    NTSTATUS ProgramFixed(uint32_t formats, StreamPlan& plan) {
        const uint32_t format = FirstListed(formats);
        const uint32_t mode = FirstListed(Read(sim::iidc::V_MODE_INQ(format)));
        const sim::FixedMode* fixed = sim::FindFixedMode(format, mode);
        if (!fixed)
            return STATUS_NOT_SUPPORTED;
        const uint32_t rates = Read(sim::iidc::V_RATE_INQ(format, mode));
        uint32_t rate = 0;
        for (uint32_t r = 0; r <= 4; ++r)
            if (rates & sim::iidc::ListBit(r))
                rate = r;
        NTSTATUS status = WriteVideoMode(format, mode);
        if (NT_SUCCESS(status))
            status = Write(sim::iidc::CUR_V_FRM_RATE, sim::iidc::VideoCodeWord(rate));
        if (!NT_SUCCESS(status))
            return status;
        plan.packetBytes = sim::FixedModePacketBytes(*fixed, rate);
        const uint64_t frameBytes = sim::ImageBytes(fixed->coding, fixed->width, fixed->height);
        plan.packets = uint32_t((frameBytes + plan.packetBytes - 1) / plan.packetBytes);
        plan.mode = "Format_" + std::to_string(format) + " mode " + std::to_string(mode) + " at " +
                    sim::RateName(rate);
        return STATUS_SUCCESS;
    }

    bus1394::Bus& bus_;
    PDEVICE_OBJECT device_;
    sim::Camera& camera_;
    const uint32_t base_;
    HANDLE resource_ = nullptr;
};

} // namespace bustest
