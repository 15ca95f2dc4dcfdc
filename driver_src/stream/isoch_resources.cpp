/*
 * Allocates and releases the open pin's isochronous bus resources (a channel, bandwidth and the
 * host's receive resource) and turns listening on and off, each by one IRB to the bus driver. Each
 * held handle and the channel live in the device extension and are read and taken with atomic
 * operations, so a release sends its free request only when it takes a non-empty value.
 * EnsureIsochResources fills in only what is missing, in the order channel, bandwidth, resource,
 * because the resource is allocated on the channel held and is replaced whenever that channel
 * changes. Each channel grant records the bus generation, so a later release frees the channel
 * only within that generation.
 */
#include "driver_src/stream/isoch_resources.h"

#include <atomic>

#include "driver_src/device/bus_requests.h"
#include "driver_src/stream/isoch_receiver.h"

namespace {

// Releases get a single bounded attempt through SubmitIrb; allocations and listening go through
// SubmitIrbWithRetry instead.
constexpr ULONG kReleaseTimeoutMs = 200;
// Marks an empty channel slot; passed to RequestChannel it asks the bus for any free channel.
constexpr LONG kNoChannel = -1;
constexpr LONG kLegacyChannelCount = 16; // the camera's 4-bit channel field below S800

LONG HeldChannel(DeviceExtension* device) {
    return std::atomic_ref(device->Isoch.Channel).load();
}

HANDLE HeldHandle(HANDLE& slot) {
    return std::atomic_ref(slot).load();
}

// The exchange leaves the slot empty, so two releases of the same handle cannot both get it and
// free it twice.
HANDLE TakeHandle(HANDLE& slot) {
    return std::atomic_ref(slot).exchange(nullptr);
}

NTSTATUS RequestChannel(DeviceExtension* device, LONG channel) {
    IRB irb{};
    irb.FunctionNumber = REQUEST_ISOCH_ALLOCATE_CHANNEL;
    // Any negative channel becomes ISOCH_ANY_CHANNEL; otherwise exactly this channel is requested.
    irb.u.IsochAllocateChannel.nRequestedChannel = channel < 0 ? ISOCH_ANY_CHANNEL : ULONG(channel);
    NTSTATUS status = SubmitIrbWithRetry(device, &irb);
    if (NT_SUCCESS(status)) {
        // Read once the grant is back: a reset while the request waited on the bus (a recovery
        // that meets the next reset) came before the grant, so the channel is held after it.
        device->Isoch.ChannelGeneration = CurrentGeneration(device);
        std::atomic_ref(device->Isoch.Channel).store(LONG(irb.u.IsochAllocateChannel.Channel));
    }
    return status;
}

NTSTATUS AllocateIsochChannel(DeviceExtension* device, LONG preferred) {
    // At S800 and above: the preferred channel first, then whatever the bus gives, and that last
    // request's status is returned as is.
    if (device->Isoch.Speed >= SPEED_FLAGS_800) {
        if (preferred != kNoChannel && NT_SUCCESS(RequestChannel(device, preferred)))
            return STATUS_SUCCESS;
        return RequestChannel(device, kNoChannel);
    }
    // Below S800 a preferred channel outside 0..15 is never tried. Example: preferred 3 is tried
    // first and then skipped in the scan; preferred 20 goes straight to the scan of 0..15.
    if (preferred >= 0 && preferred < kLegacyChannelCount && NT_SUCCESS(RequestChannel(device, preferred)))
        return STATUS_SUCCESS;
    for (LONG channel = 0; channel < kLegacyChannelCount; ++channel)
        if (channel != preferred && NT_SUCCESS(RequestChannel(device, channel)))
            return STATUS_SUCCESS;
    return STATUS_INSUFFICIENT_RESOURCES;
}

NTSTATUS AllocateIsochBandwidth(DeviceExtension* device) {
    IRB irb{};
    irb.FunctionNumber = REQUEST_ISOCH_ALLOCATE_BANDWIDTH;
    // Bandwidth for one packet of PacketBytes at the speed QueryIsoSpeed found.
    irb.u.IsochAllocateBandwidth.nMaxBytesPerFrameRequested = device->Isoch.PacketBytes;
    irb.u.IsochAllocateBandwidth.fulSpeed = device->Isoch.Speed;
    NTSTATUS status = SubmitIrbWithRetry(device, &irb);
    if (NT_SUCCESS(status))
        std::atomic_ref(device->Isoch.Bandwidth).store(irb.u.IsochAllocateBandwidth.hBandwidth);
    return status;
}

NTSTATUS AllocateIsochResource(DeviceExtension* device) {
    const bool stripping = device->HostCapabilities.HostCapabilities & HOST_INFO_SUPPORTS_ISOCH_STRIPPING;
    // The channel is read once, so the request and the recorded ResourceChannel always name the
    // same channel.
    const LONG channel = HeldChannel(device);
    IRB irb{};
    irb.FunctionNumber = REQUEST_ISOCH_ALLOCATE_RESOURCES;
    auto& request = irb.u.IsochAllocateResources;
    request.fulSpeed = device->Isoch.Speed;
    // With host stripping, the host is asked to strip one additional quadlet from each received
    // packet.
    request.fulFlags = RESOURCE_USED_IN_LISTENING | (stripping ? RESOURCE_STRIP_ADDITIONAL_QUADLETS : 0);
    request.nQuadletsToStrip = stripping ? 1 : 0;
    request.nChannel = ULONG(channel);
    request.nMaxBytesPerFrame = device->Isoch.PacketBytes;
    request.nNumberOfBuffers = device->Isoch.BufferCount;
    request.nMaxBufferSize = device->Isoch.BufferBytes;
    NTSTATUS status = SubmitIrbWithRetry(device, &irb);
    if (NT_SUCCESS(status)) {
        std::atomic_ref(device->Isoch.Resource).store(request.hResource);
        // EnsureIsochResources compares this to the held channel to see whether the resource must
        // be replaced, and uses it as the preferred channel on the next allocation.
        device->Isoch.ResourceChannel = channel;
    }
    return status;
}

void Release(DeviceExtension* device, IRB& irb) {
    SubmitIrb(device->BusDeviceObject, &irb, kReleaseTimeoutMs); // nothing more can be done on failure
}

void FreeIsochResource(DeviceExtension* device) {
    // Taking the handle before the request means a second call finds the slot empty and sends
    // nothing.
    if (HANDLE resource = TakeHandle(device->Isoch.Resource)) {
        IRB irb{};
        irb.FunctionNumber = REQUEST_ISOCH_FREE_RESOURCES;
        irb.u.IsochFreeResources.hResource = resource;
        Release(device, irb);
    }
}

void FreeIsochChannel(DeviceExtension* device) {
    // Same exchange as for handles: the slot is kNoChannel before the free request goes out.
    const LONG channel = std::atomic_ref(device->Isoch.Channel).exchange(kNoChannel);
    if (channel != kNoChannel) {
        IRB irb{};
        irb.FunctionNumber = REQUEST_ISOCH_FREE_CHANNEL;
        irb.u.IsochFreeChannel.nChannel = ULONG(channel);
        Release(device, irb);
    }
}

// Frees the channel while it is still ours: granted in the present bus generation. One that a later
// reset took back is only forgotten; by now it may be another node's, and freeing it would take it
// from that node.
void ReleaseIsochChannel(DeviceExtension* device) {
    if (device->Isoch.ChannelGeneration == CurrentGeneration(device))
        FreeIsochChannel(device);
    else
        std::atomic_ref(device->Isoch.Channel).store(kNoChannel);
}

void FreeIsochBandwidth(DeviceExtension* device) {
    if (HANDLE bandwidth = TakeHandle(device->Isoch.Bandwidth)) {
        IRB irb{};
        irb.FunctionNumber = REQUEST_ISOCH_FREE_BANDWIDTH;
        irb.u.IsochFreeBandwidth.hBandwidth = bandwidth;
        Release(device, irb);
    }
}

// A resource on the channel held, in place of the one there was. The receiver's buffers leave the
// old resource before it goes, and attach to the new one from then on.
NTSTATUS ReplaceIsochResource(DeviceExtension* device, IsochReceiver* receiver) {
    // The buffers are detached from the old resource before it is freed, and stay unattached while
    // there is none.
    if (receiver)
        UseReceiveResource(receiver, nullptr);
    FreeIsochResource(device);
    NTSTATUS status = AllocateIsochResource(device);
    // If the allocation failed, the held handle is null and the buffers stay unattached, so
    // AttachAll sends nothing.
    if (receiver)
        UseReceiveResource(receiver, HeldHandle(device->Isoch.Resource));
    return status;
}

} // namespace

NTSTATUS QueryIsoSpeed(DeviceExtension* device) {
    // The bus driver writes the speed through the pointer in the IRB.
    ULONG speed = 0;
    IRB irb{};
    irb.FunctionNumber = REQUEST_GET_SPEED_BETWEEN_DEVICES;
    irb.u.GetMaxSpeedBetweenDevices.fulFlags = USE_LOCAL_NODE;
    irb.u.GetMaxSpeedBetweenDevices.fulSpeed = &speed;
    NTSTATUS status = SubmitIrbWithRetry(device, &irb);
    if (NT_SUCCESS(status)) {
        device->IsoSpeed = speed;
        device->Isoch.Speed = speed;
    }
    return status;
}

NTSTATUS EnsureIsochResources(DeviceExtension* device, StreamExtension* stream) {
    NTSTATUS status = STATUS_SUCCESS;
    // After a reset the channel is re-requested with the last resource's channel as preferred;
    // when the same channel comes back, the existing resource is kept.
    if (HeldChannel(device) == kNoChannel)
        status = AllocateIsochChannel(device, device->Isoch.ResourceChannel);
    if (NT_SUCCESS(status) && !HeldHandle(device->Isoch.Bandwidth))
        status = AllocateIsochBandwidth(device);
    // A resource is also replaced when the channel it was allocated on is no longer the one held.
    if (NT_SUCCESS(status) &&
        (!HeldHandle(device->Isoch.Resource) || device->Isoch.ResourceChannel != HeldChannel(device)))
        status = ReplaceIsochResource(device, stream->Receiver);
    // Any failure becomes STATUS_INSUFFICIENT_RESOURCES; parts already obtained are kept for the
    // next attempt.
    return NT_SUCCESS(status) ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
}

// The resource is left in place here; EnsureIsochResources replaces it only if the channel
// obtained next differs.
void ReleaseAllocationsAfterReset(DeviceExtension* device) {
    FreeIsochBandwidth(device);
    ReleaseIsochChannel(device);
}

NTSTATUS AllocateIsochResources(DeviceExtension* device, StreamExtension* stream) {
    NTSTATUS status = QueryIsoSpeed(device);
    if (!NT_SUCCESS(status))
        return status;
    status = EnsureIsochResources(device, stream);
    if (!NT_SUCCESS(status)) {
        // Releases whatever EnsureIsochResources managed to get before it failed.
        FreeIsochResources(device);
        return status;
    }
    CreateIsochReceiver(device, stream); // without a receiver the pin opens but cannot run
    return STATUS_SUCCESS;
}

void FreeIsochResources(DeviceExtension* device) {
    // The resource goes first because it was allocated on the channel released next.
    FreeIsochResource(device);
    ReleaseIsochChannel(device);
    FreeIsochBandwidth(device);
}

NTSTATUS SetIsochListen(DeviceExtension* device, bool on) {
    HANDLE resource = HeldHandle(device->Isoch.Resource);
    if (!resource)
        return STATUS_INVALID_DEVICE_STATE;
    IRB irb{};
    // The IRB's union member has to match the function number, so the handle is written to the
    // listen or the stop member.
    irb.FunctionNumber = on ? REQUEST_ISOCH_LISTEN : REQUEST_ISOCH_STOP;
    if (on)
        irb.u.IsochListen.hResource = resource;
    else
        irb.u.IsochStop.hResource = resource;
    return SubmitIrbWithRetry(device, &irb);
}
