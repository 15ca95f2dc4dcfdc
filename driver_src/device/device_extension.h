// The driver's two context records: DeviceExtension, one per camera, allocated zero-filled by the
// stream class; StreamExtension (stream/stream_extension.h), one per open capture pin.
#pragma once

#include <atomic>

#include "driver_src/controls/feature_record.h"
#include "driver_src/stream/mode_list.h"
#include "platform/bus1394/irb.h"
#include "platform/kernel/kernel.h"
#include "platform/streamclass/stream_class.h"

struct StreamExtension;

// A counted 8-bit string; the count includes the terminating zero.
struct CountedString {
    ULONG Count;
    char Buffer[128];
};

struct DeviceExtension {
    // Device objects (start-up): every IRB goes to BusDeviceObject; RegistryDeviceObject opens the
    // device's registry key and allocates work items.
    PDEVICE_OBJECT ClassDeviceObject;
    PDEVICE_OBJECT BusDeviceObject;
    PDEVICE_OBJECT RegistryDeviceObject;

    // Bus state. GenerationCount is read and replaced as a whole, atomically, by any thread
    // (CurrentGeneration / StoreGeneration); no lock.
    ULONG GenerationCount;
    GET_LOCAL_HOST_INFO2 HostCapabilities;
    GET_LOCAL_HOST_INFO7 HostDmaCapabilities;
    ULONG MaxSpeed;

    // Camera identity (start-up). The configuration ROM copies live from start-up to shutdown.
    CONFIG_ROM* ConfigRom;
    PVOID UnitDirectory;
    ULONG UnitDirectorySize;
    PVOID UnitDependentDirectory; // null when the camera has none
    ULONG UnitDependentDirectorySize;
    ULONG CommandRegisterBase; // low 32 bits of the command registers' address; 0 until found
    CountedString VendorName;
    CountedString ModelName;
    ULONG NodeVendorId;
    ULONGLONG SerialNumber;
    ULONG ModelFlags; // kFamily* bits from chip_id_hi, kFlagEarlyFrameRateRegister, kFlagColour
    ULONG InstanceNumber;

    // Locks. No path holds both of these two.
    KMUTEX DeviceMutex;   // guards OpenStream, the stream's state, DevicePowerState, and the
                          // removal, dropped-frames, Format_7 position and reset-recovery paths
    KMUTEX RegisterMutex; // guards read-modify-write sequences on camera registers by properties
    // (Format7Mutex, with the formats below, is the third lock.)

    // Power and removal.
    DEVICE_POWER_STATE DevicePowerState; // guarded by DeviceMutex
    LONG DeviceRemoved; // set once by surprise removal, never cleared; read atomically without a lock

    // The open capture pin, or null. Written under DeviceMutex; the time-out handler reads it once
    // without the lock (OpenStreamOf).
    StreamExtension* OpenStream;

    // Formats (built by the format catalogue at start-up, then read without a lock): the camera's
    // modes, the output formats made from them, and those formats as the pin publishes them (one
    // 1332-byte block per catalogue entry). The Format_7 facts are only ever set by discovery.
    GrowableList<ModeEntry> ModeList;
    GrowableList<CatalogueEntry> Catalogue;
    KSDATAFORMAT** PublishedRanges;
    ULONG PublishedRangeCount;
    BOOLEAN HasFormat7;
    BOOLEAN Format7PositionAdjustable;
    ULONG Format7MaxWidth; // the largest maxima over all Format_7 modes: the sensor
    ULONG Format7MaxHeight;
    BOOLEAN BinningCapable;

    // Format_7 image placement, set through the maker's properties: the binning factor (1, 2 or 4),
    // the image in the middle of the sensor or at the requested offsets, and where the camera was
    // last told to put it (sensor pixels).
    ULONG BinningFactor;
    BOOLEAN CentreImage;
    ULONG RequestedLeft;
    ULONG RequestedTop;
    ULONG CurrentLeft;
    ULONG CurrentTop;

    // Every Format_7 measurement and programming sequence runs under Format7Mutex, which guards the
    // caches inside each Format_7 mode and StreamRunning. It is taken after DeviceMutex or
    // RegisterMutex, never before. While StreamRunning is set (the pin is in RUN) nothing may
    // reprogram the camera: measurements answer from their caches or not at all.
    KMUTEX Format7Mutex;
    BOOLEAN StreamRunning;

    // Properties: the per-device property-set table published with the stream information, and
    // the per-device item arrays it points into (kept only to free them). Built by discovery.
    KSPROPERTY_SET* PropertySets;
    ULONG PropertySetCount;
    ULONG PropertySetCapacity;
    KSPROPERTY_ITEM** PropertyItemArrays;
    ULONG PropertyItemArrayCount;
    ULONG PropertyItemArrayCapacity;

    // Features, one record per slot (FeatureSlot). Their control words and absolute values change
    // under RegisterMutex.
    FeatureRecord Features[kFeatureSlotCount];

    // The maker's words and the vendor state, read by discovery (zero unless read).
    ULONG FirmwareVersion;
    ULONG VendorCaps;
    BOOLEAN MakerWhiteBalance;          // white balance lives in the maker's registers
    ULONG AutoFunctionInquiry;          // 0xF1F00540 at discovery
    ULONG AutoFunctionControl;          // 0xF1F00840 at discovery
    ULONG AutoFunctionBlock[2];         // addresses of the two parameter blocks, 0 when absent
    ULONG AutoFunctionParameters[2][3]; // their first three quadlets at discovery
    ULONG TriggerInquiry;               // TRIGGER_INQ at discovery
    ULONG TriggerModeWord;              // the driver's copy of TRIGGER_MODE; guarded by RegisterMutex
    CountedString CameraDescription;

    // Colour correction used by the conversions: 3x3 coefficients, 64 = 1.0.
    LONG ColorMatrixDefaults[9];
    LONG ColorMatrix[9];
    BOOLEAN ColorMatrixEnabled;
    BOOLEAN GreenSmoothing;
    ULONG ImageProcStoredValue; // kept for clients of the colour page (0..16); nothing else reads it

    // Register pass-through of the maker's control set, the diagnostic overlay, and the allocator
    // frame count of the capture pin.
    ULONG RegisterOffset;
    ULONG AbsoluteRegisterBase; // 0xF1F00000 after start-up
    BOOLEAN OverlayEnabled;
    ULONG AllocatorFrames;

    // The stream's isochronous resources (channel -1 and no handles while none is held). Changed
    // under DeviceMutex; the handles and the channel are also taken out atomically when released.
    struct {
        ULONG Speed;
        ULONG PacketBytes;
        ULONG BufferBytes;
        ULONG BufferCount;
        HANDLE Resource;
        HANDLE Bandwidth;
        LONG Channel;
        ULONG ChannelGeneration; // the bus generation Channel was granted in: a later reset took it back
        LONG ResourceChannel;    // the channel Resource listens on; kept once it is freed, as the
                                 // channel asked for first next time (-1: none yet)
        LONG CameraChannel;      // the channel the camera sends on for the running stream; -1 while
                                 // it is not known to send for us
    } Isoch;
    ULONG IsoSpeed; // speed between host and camera, from every speed query

    // The camera's defective pixels, corrected in every frame; null for cameras without a list.
    struct DefectPixelMap* DefectPixelMap;

    // Bus-reset recovery (created at start-up; may be absent when it could not be allocated).
    struct ResetRecovery* Recovery;
};

// ModelFlags bits.
inline constexpr ULONG kFamily1 = 0x01;                    // chip_id_hi 0x11
inline constexpr ULONG kFamily2 = 0x02;                    // chip_id_hi 0x10
inline constexpr ULONG kFamily4 = 0x04;                    // chip_id_hi 0x12
inline constexpr ULONG kFamily8 = 0x08;                    // chip_id_hi 0x13
inline constexpr ULONG kFamilyBinning = 0x10;              // chip_id_hi 0x20: binning modes
inline constexpr ULONG kFlagEarlyFrameRateRegister = 0x20; // FRAME_INTERVAL_INQ holds frames per second
inline constexpr ULONG kFlagColour = 0x80000000;           // a colour sensor (set by the catalogue)
inline constexpr ULONG kMakerFamilies = kFamily1 | kFamily2 | kFamily4 | kFamily8;
inline bool IsMakerFamily(const DeviceExtension* device) {
    return (device->ModelFlags & kMakerFamilies) != 0;
}

inline ULONG CurrentGeneration(DeviceExtension* device) {
    return std::atomic_ref(device->GenerationCount).load(std::memory_order_acquire);
}
inline void StoreGeneration(DeviceExtension* device, ULONG generation) {
    std::atomic_ref(device->GenerationCount).store(generation, std::memory_order_release);
}
inline bool IsDeviceRemoved(DeviceExtension* device) {
    return std::atomic_ref(device->DeviceRemoved).load(std::memory_order_acquire) != 0;
}
inline StreamExtension* OpenStreamOf(DeviceExtension* device) {
    return std::atomic_ref(device->OpenStream).load(std::memory_order_acquire);
}

// The two mutexes are waited for without a bound and released without a following wait.
inline void AcquireMutex(KMUTEX* mutex) {
    KeWaitForSingleObject(mutex, Executive, KernelMode, FALSE, nullptr);
}
inline void ReleaseMutex(KMUTEX* mutex) {
    KeReleaseMutex(mutex, FALSE);
}
