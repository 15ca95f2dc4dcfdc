#include "driver_src/controls/property_dispatch.h"
#include "driver_src/device/adapter.h"
#include "driver_src/device/bus_requests.h"
#include "driver_src/device/device_startup.h"
#include "driver_src/stream/format_negotiation.h"
#include "driver_src/stream/stream_open.h"

namespace {

DeviceExtension* DeviceOf(PHW_STREAM_REQUEST_BLOCK srb) {
    return static_cast<DeviceExtension*>(srb->HwDeviceExtension);
}

// SRB_UNKNOWN_DEVICE_COMMAND: the Plug and Play requests the stream class leaves to us. Only a
// cancelled removal is answered, and refused while the pin is paused or running.
void CheckPlugAndPlay(PHW_STREAM_REQUEST_BLOCK srb) {
    IO_STACK_LOCATION* location = srb->Irp ? IoGetCurrentIrpStackLocation(srb->Irp) : nullptr;
    if (!location || location->MajorFunction != IRP_MJ_PNP) {
        srb->Status = STATUS_NOT_IMPLEMENTED;
        return;
    }
    DeviceExtension* device = DeviceOf(srb);
    AcquireMutex(&device->DeviceMutex);
    if (location->MinorFunction == IRP_MN_CANCEL_REMOVE_DEVICE) {
        StreamExtension* stream = device->OpenStream;
        bool active = stream && (stream->StreamState == KSSTATE_PAUSE || stream->StreamState == KSSTATE_RUN);
        srb->Status = active ? STATUS_NOT_SUPPORTED : STATUS_SUCCESS;
    } else {
        srb->Status = STATUS_NOT_IMPLEMENTED;
    }
    ReleaseMutex(&device->DeviceMutex);
}

// SRB_SURPRISE_REMOVAL: the camera is gone. Register writes are refused from now on; the records
// stay until the pin is closed and the device uninitialised.
void HandleSurpriseRemoval(PHW_STREAM_REQUEST_BLOCK srb) {
    DeviceExtension* device = DeviceOf(srb);
    AcquireMutex(&device->DeviceMutex);
    std::atomic_ref(device->DeviceRemoved).store(TRUE, std::memory_order_release);
    SetBusResetNotification(device, false); // the camera is gone; a failure changes nothing
    if (device->OpenStream)
        StopStreaming(device, device->OpenStream);
    ReleaseMutex(&device->DeviceMutex);
    srb->Status = STATUS_SUCCESS;
}

} // namespace

void AdapterReceivePacket(PHW_STREAM_REQUEST_BLOCK srb) {
    AssertIrqlAtMost(PASSIVE_LEVEL, "adapter requests wait on mutexes and the bus");
    srb->Status = STATUS_SUCCESS;
    switch (srb->Command) {
    case SRB_GET_STREAM_INFO:
        GetStreamInfo(srb);
        break;
    case SRB_OPEN_STREAM:
        OpenStream(srb);
        break;
    case SRB_CLOSE_STREAM:
        CloseStream(srb); // completes the request itself
        return;
    case SRB_GET_DEVICE_PROPERTY:
        GetDeviceProperty(srb);
        break;
    case SRB_SET_DEVICE_PROPERTY:
        SetDeviceProperty(srb);
        break;
    case SRB_INITIALIZE_DEVICE:
        InitializeDevice(srb);
        break;
    case SRB_CHANGE_POWER_STATE:
        ChangePowerState(srb);
        break;
    case SRB_UNINITIALIZE_DEVICE:
        UninitializeDevice(srb);
        break;
    case SRB_UNKNOWN_DEVICE_COMMAND:
        CheckPlugAndPlay(srb);
        break;
    case SRB_GET_DATA_INTERSECTION:
        HandleDataIntersection(srb);
        break;
    case SRB_SURPRISE_REMOVAL:
        HandleSurpriseRemoval(srb);
        break;
    default:
        srb->Status = STATUS_NOT_IMPLEMENTED;
        break;
    }
    StreamClassDeviceNotification(DeviceRequestComplete, srb->HwDeviceExtension, srb);
}

void AdapterTimeoutHandler(PHW_STREAM_REQUEST_BLOCK srb) {
    if ((srb->Flags & SRB_HW_FLAGS_STREAM_REQUEST) && OpenStreamOf(DeviceOf(srb)) != nullptr)
        srb->TimeoutCounter = srb->TimeoutOriginal;
}
