#include "driver_src/device/device_startup.h"

#include <atomic>
#include <cstring>

#include "driver_src/controls/device_property_table.h"
#include "driver_src/controls/settings_persistence.h"
#include "driver_src/device/bus_requests.h"
#include "driver_src/device/camera_identity.h"
#include "driver_src/device/capability_discovery.h"
#include "driver_src/device/pool_tags.h"
#include "driver_src/device/register_access.h"
#include "driver_src/device/register_map.h"
#include "driver_src/device/reset_recovery.h"
#include "driver_src/imaging/defect_pixel_map.h"
#include "driver_src/stream/format_catalogue.h"
#include "driver_src/stream/isoch_resources.h"
#include "driver_src/stream/stream_control.h"
#include "driver_src/stream/stream_extension.h"

namespace {

std::atomic<ULONG> startedInstances{0};

constexpr LONGLONG kSettleBeforeReset = -2'000'000; // 200 ms, relative
constexpr LONGLONG kResetPollInterval = -500'000;   // 50 ms, relative
constexpr int kResetPolls = 10;
constexpr ULONG kMakerBlockBase = 0xF1F00000;
constexpr ULONG kAllocatorFrames = 4;

DeviceExtension* DeviceOf(PHW_STREAM_REQUEST_BLOCK srb) {
    return static_cast<DeviceExtension*>(srb->HwDeviceExtension);
}

void Delay(LONGLONG interval) {
    LARGE_INTEGER value;
    value.QuadPart = interval;
    KeDelayExecutionThread(KernelMode, FALSE, &value);
}

// The vendor and model leaves, needed only while the names are taken from them.
struct Leaves {
    UCHAR* Vendor = nullptr;
    ULONG VendorBytes = 0;
    UCHAR* Model = nullptr;
    ULONG ModelBytes = 0;
};

void FreeLeaves(Leaves& leaves) {
    for (UCHAR** leaf : {&leaves.Vendor, &leaves.Model}) {
        if (*leaf)
            ExFreePoolWithTag(*leaf, kTagLeaf);
        *leaf = nullptr;
    }
}

// Steps 2 to 4: objects, locks and the defaults every later step and request relies on.
void InitializeExtension(DeviceExtension* device, const PORT_CONFIGURATION_INFORMATION* config) {
    device->InstanceNumber = ++startedInstances;
    device->VendorName.Count = 0;
    device->ModelName.Count = 0;
    device->CameraDescription.Count = 0;
    KeInitializeMutex(&device->DeviceMutex, 0);
    KeInitializeMutex(&device->RegisterMutex, 0);
    KeInitializeMutex(&device->Format7Mutex, 1); // taken inside either of the other two
    device->ClassDeviceObject = config->ClassDeviceObject;
    device->BusDeviceObject = config->PhysicalDeviceObject;
    device->RegistryDeviceObject =
        config->RealPhysicalDeviceObject ? config->RealPhysicalDeviceObject : config->PhysicalDeviceObject;
    device->Isoch.Channel = -1;
    device->Isoch.ResourceChannel = -1;
    device->Isoch.CameraChannel = -1;
    device->Isoch.Resource = nullptr;
    device->Isoch.Bandwidth = nullptr;
    device->OpenStream = nullptr;
    std::atomic_ref(device->DeviceRemoved).store(0);
    device->DevicePowerState = PowerDeviceD0;
    device->AbsoluteRegisterBase = kMakerBlockBase;
    device->AllocatorFrames = kAllocatorFrames;
    device->OverlayEnabled = FALSE;
    device->BinningFactor = 1; // unbinned until a client asks for binning
    CreateResetRecovery(device);
}

NTSTATUS QueryHost(DeviceExtension* device, ULONG level, PVOID information) {
    IRB irb{};
    irb.FunctionNumber = REQUEST_GET_LOCAL_HOST_INFO;
    irb.u.GetLocalHostInformation.nLevel = level;
    irb.u.GetLocalHostInformation.Information = information;
    return SubmitIrbWithRetry(device, &irb);
}

NTSTATUS QueryGeneration(DeviceExtension* device) {
    IRB irb{};
    irb.FunctionNumber = REQUEST_GET_GENERATION_COUNT;
    NTSTATUS status = SubmitIrbWithRetry(device, &irb);
    if (NT_SUCCESS(status))
        StoreGeneration(device, irb.u.GetGenerationCount.GenerationCount);
    return status;
}

PVOID AllocateIf(ULONG bytes, POOL_TYPE pool, ULONG tag, bool& failed) {
    if (bytes == 0)
        return nullptr;
    PVOID block = ExAllocatePoolWithTag(pool, bytes, tag);
    failed |= block == nullptr;
    return block;
}

// Steps 8 to 10: the sizes of the ROM's blocks, then the blocks themselves.
NTSTATUS ReadConfigurationRom(DeviceExtension* device, Leaves& leaves) {
    IRB irb{};
    irb.FunctionNumber = REQUEST_GET_CONFIGURATION_INFO;
    NTSTATUS status = SubmitIrbWithRetry(device, &irb);
    if (!NT_SUCCESS(status))
        return status;
    auto& info = irb.u.GetConfigurationInformation;
    bool failed = false;
    device->ConfigRom =
        static_cast<CONFIG_ROM*>(ExAllocatePoolWithTag(NonPagedPool, sizeof(CONFIG_ROM), kTagConfigRom));
    failed |= device->ConfigRom == nullptr;
    device->UnitDirectorySize = info.UnitDirectoryBufferSize;
    device->UnitDirectory = ExAllocatePoolWithTag(
        PagedPool, info.UnitDirectoryBufferSize ? info.UnitDirectoryBufferSize : 1, kTagDirectory);
    failed |= device->UnitDirectory == nullptr;
    device->UnitDependentDirectorySize = info.UnitDependentDirectoryBufferSize;
    device->UnitDependentDirectory =
        AllocateIf(info.UnitDependentDirectoryBufferSize, PagedPool, kTagDirectory, failed);
    leaves.VendorBytes = info.VendorLeafBufferSize;
    leaves.Vendor = static_cast<UCHAR*>(AllocateIf(leaves.VendorBytes, PagedPool, kTagLeaf, failed));
    leaves.ModelBytes = info.ModelLeafBufferSize;
    leaves.Model = static_cast<UCHAR*>(AllocateIf(leaves.ModelBytes, PagedPool, kTagLeaf, failed));
    if (failed)
        return STATUS_INSUFFICIENT_RESOURCES;

    std::memset(device->ConfigRom, 0, sizeof(CONFIG_ROM));
    info = {};
    info.ConfigRom = device->ConfigRom;
    info.UnitDirectoryBufferSize = device->UnitDirectorySize;
    info.UnitDirectory = device->UnitDirectory;
    info.UnitDependentDirectoryBufferSize = device->UnitDependentDirectorySize;
    info.UnitDependentDirectory = device->UnitDependentDirectory;
    info.VendorLeafBufferSize = leaves.VendorBytes;
    info.VendorLeaf = leaves.Vendor;
    info.ModelLeafBufferSize = leaves.ModelBytes;
    info.ModelLeaf = leaves.Model;
    return SubmitIrbWithRetry(device, &irb);
}

// Steps 11 to 13: the command registers and the camera's identity.
NTSTATUS LearnIdentity(DeviceExtension* device, Leaves& leaves) {
    device->CommandRegisterBase = CommandRegisterBaseFrom(
        static_cast<const UCHAR*>(device->UnitDependentDirectory), device->UnitDependentDirectorySize);
    SetNameFromLeaf(&device->VendorName, leaves.Vendor, leaves.VendorBytes, "UnknownVendor");
    SetNameFromLeaf(&device->ModelName, leaves.Model, leaves.ModelBytes, "UnknownModel");
    SetIdentityFromRom(device);
    WriteIdentityToRegistry(device);
    FreeLeaves(leaves);
    // Without command registers every register access would go to address 0: refuse the camera
    // here, before the first write.
    return device->CommandRegisterBase == 0 ? STATUS_DEVICE_CONFIGURATION_ERROR : STATUS_SUCCESS;
}

// Steps 14 to 17: reset the camera, give it the time it asks for, and power-cycle it.
NTSTATUS ResetCamera(DeviceExtension* device) {
    const ULONG base = device->CommandRegisterBase;
    Delay(kSettleBeforeReset);
    NTSTATUS status = WriteRegister(device, base + regs::INITIALIZE, regs::kInitializeReset);
    if (!NT_SUCCESS(status))
        return status;
    for (int poll = 0; poll < kResetPolls; ++poll) {
        ULONG value = 0;
        if (!NT_SUCCESS(ReadRegister(device, base + regs::INITIALIZE, &value)) ||
            !regs::InitializeBusy(value))
            break;
        Delay(kResetPollInterval); // a camera that never finishes is taken as it is after the polls
    }
    status = WriteRegister(device, base + regs::CAMERA_POWER, regs::kCameraPowerOff);
    if (NT_SUCCESS(status))
        status = WriteRegister(device, base + regs::CAMERA_POWER, regs::kCameraPowerOn);
    return status;
}

// Everything start-up allocated, in the order its failure path releases it (also used by shutdown).
void ReleaseDeviceResources(DeviceExtension* device) {
    for (PVOID* block : {&device->UnitDirectory, &device->UnitDependentDirectory}) {
        if (*block)
            ExFreePoolWithTag(*block, kTagDirectory);
        *block = nullptr;
    }
    if (device->ConfigRom)
        ExFreePoolWithTag(device->ConfigRom, kTagConfigRom);
    device->ConfigRom = nullptr;
    FreeDefectPixelMap(device);
    FreeDevicePropertyItems(device);
    TeardownResetRecovery(device);
    FreeDevicePropertyTable(device);
    FreeFormatCatalogue(device);
}

NTSTATUS StartDevice(DeviceExtension* device, PORT_CONFIGURATION_INFORMATION* config) {
    InitializeExtension(device, config);
    Leaves leaves;
    NTSTATUS status = QueryHost(device, GET_HOST_CAPABILITIES, &device->HostCapabilities);
    if (NT_SUCCESS(status)) {
        QueryHost(device, GET_HOST_DMA_CAPABILITIES, &device->HostDmaCapabilities); // optional
        status = QueryGeneration(device);
    }
    if (NT_SUCCESS(status))
        status = ReadConfigurationRom(device, leaves);
    if (NT_SUCCESS(status))
        status = LearnIdentity(device, leaves);
    if (NT_SUCCESS(status))
        status = ResetCamera(device);
    if (NT_SUCCESS(status)) {
        config->StreamDescriptorSize = sizeof(HW_STREAM_HEADER) + sizeof(HW_STREAM_INFORMATION);
        QueryIsoSpeed(device); // without an answer the speed stays unknown (0)
        status = DiscoverCapabilities(device);
    }
    if (NT_SUCCESS(status))
        status = SetBusResetNotification(device, true);
    if (!NT_SUCCESS(status)) {
        FreeLeaves(leaves);
        ReleaseDeviceResources(device);
    }
    return status;
}

// The stream state a power change saves or restores. Going down touches nothing; coming back, the
// pin returns to the saved state through the same transition a client's request takes, so the
// camera and reception follow the state (whatever the client did meanwhile) and are never left
// claiming a state they are not in.
NTSTATUS ChangeStreamPower(DeviceExtension* device, StreamExtension* stream, DEVICE_POWER_STATE requested) {
    const DEVICE_POWER_STATE current = device->DevicePowerState;
    if (requested == current)
        return STATUS_SUCCESS;
    if (requested != PowerDeviceD0 && requested != PowerDeviceD3)
        return STATUS_INVALID_PARAMETER;
    if (requested == PowerDeviceD0 && current == PowerDeviceD3 &&
        StreamStateOf(stream) != stream->SavedStreamState)
        SetState(device, stream,
                 stream->SavedStreamState); // a failure leaves the state as the transition does
    else if (requested == PowerDeviceD3 && current == PowerDeviceD0)
        stream->SavedStreamState = StreamStateOf(stream);
    device->DevicePowerState = requested;
    return STATUS_SUCCESS;
}

} // namespace

void InitializeDevice(PHW_STREAM_REQUEST_BLOCK srb) {
    srb->Status = StartDevice(DeviceOf(srb), srb->CommandData.ConfigInfo);
}

void UninitializeDevice(PHW_STREAM_REQUEST_BLOCK srb) {
    DeviceExtension* device = DeviceOf(srb);
    SaveAllSettings(device);
    SetBusResetNotification(device, false); // a camera already gone cannot answer; nothing to undo
    TeardownResetRecovery(device);
    ReleaseDeviceResources(device);
    srb->Status = STATUS_SUCCESS;
}

void ChangePowerState(PHW_STREAM_REQUEST_BLOCK srb) {
    DeviceExtension* device = DeviceOf(srb);
    if (!device) {
        srb->Status = STATUS_INVALID_PARAMETER;
        return;
    }
    const DEVICE_POWER_STATE requested = srb->CommandData.DeviceState;
    AcquireMutex(&device->DeviceMutex);
    StreamExtension* stream = device->OpenStream;
    if (!stream) {
        device->DevicePowerState = requested;
        srb->Status = STATUS_SUCCESS;
    } else if (srb->Irp && IoGetCurrentIrpStackLocation(srb->Irp)->MinorFunction == IRP_MN_SET_POWER) {
        srb->Status = ChangeStreamPower(device, stream, requested);
    } else {
        srb->Status = STATUS_NOT_IMPLEMENTED;
    }
    ReleaseMutex(&device->DeviceMutex);
}
