// The request block of the IEEE 1394 bus driver, carried as the first argument of an internal
// device control request with IOCTL_1394_CLASS.
#pragma once

#include "platform/kernel/io.h"

inline constexpr ULONG IOCTL_1394_CLASS = 0x22021D;

// The bus driver's answer when a request names a generation that a bus reset has ended.
inline constexpr NTSTATUS STATUS_GENERATION_MISMATCH_1394 = NtStatus(0xC0120090);

enum IrbFunction : ULONG {
    REQUEST_ASYNC_READ = 0,
    REQUEST_ASYNC_WRITE = 1,
    REQUEST_ISOCH_ALLOCATE_BANDWIDTH = 3,
    REQUEST_ISOCH_ALLOCATE_CHANNEL = 4,
    REQUEST_ISOCH_ALLOCATE_RESOURCES = 5,
    REQUEST_ISOCH_ATTACH_BUFFERS = 6,
    REQUEST_ISOCH_DETACH_BUFFERS = 7,
    REQUEST_ISOCH_FREE_BANDWIDTH = 8,
    REQUEST_ISOCH_FREE_CHANNEL = 9,
    REQUEST_ISOCH_FREE_RESOURCES = 10,
    REQUEST_ISOCH_LISTEN = 11,
    REQUEST_ISOCH_STOP = 12,
    REQUEST_GET_LOCAL_HOST_INFO = 20,
    REQUEST_GET_GENERATION_COUNT = 26,
    REQUEST_GET_SPEED_BETWEEN_DEVICES = 28,
    REQUEST_BUS_RESET_NOTIFICATION = 29,
    REQUEST_GET_CONFIGURATION_INFO = 35,
};

inline constexpr ULONG REGISTER_NOTIFICATION_ROUTINE = 1;
inline constexpr ULONG DEREGISTER_NOTIFICATION_ROUTINE = 2;

// Host information levels.
inline constexpr ULONG GET_HOST_CAPABILITIES = 2;
inline constexpr ULONG GET_HOST_DMA_CAPABILITIES = 7;

// Speed codes (bits), as the bus driver reports them.
inline constexpr ULONG SPEED_FLAGS_100 = 0x01;
inline constexpr ULONG SPEED_FLAGS_200 = 0x02;
inline constexpr ULONG SPEED_FLAGS_400 = 0x04;
inline constexpr ULONG SPEED_FLAGS_800 = 0x08;

// Speed between the host and the device behind the target device object.
inline constexpr ULONG USE_LOCAL_NODE = 1;

// Host capability: the host controller can strip the isochronous header quadlet on reception.
inline constexpr ULONG HOST_INFO_SUPPORTS_ISOCH_STRIPPING = 0x00000004;

// Isochronous channels: any free channel, and the channels a bus has.
inline constexpr ULONG ISOCH_ANY_CHANNEL = 0xFFFFFFFF;
inline constexpr ULONG ISOCH_MAX_CHANNELS = 64;

// Resource flags (REQUEST_ISOCH_ALLOCATE_RESOURCES).
inline constexpr ULONG RESOURCE_USED_IN_LISTENING = 0x00000001;
inline constexpr ULONG RESOURCE_USED_IN_TALKING = 0x00000002;
inline constexpr ULONG RESOURCE_STRIP_ADDITIONAL_QUADLETS = 0x00000008;

// Descriptor flags: start filling at a packet whose sy field equals ulSynch, tested on the first
// descriptor of an attached list only.
inline constexpr ULONG DESCRIPTOR_SYNCH_ON_SY = 0x00000001;
inline constexpr ULONG DESCRIPTOR_USE_SY_TAG_IN_FIRST = 0x00000008;

using PBUS_BUS_RESET_NOTIFICATION = void (*)(PVOID context);

// Called by the bus driver at dispatch level, on its isochronous thread, when a descriptor is filled.
using PBUS_ISOCH_DESCRIPTOR_ROUTINE = void (*)(PVOID context1, PVOID context2);

// The bus cycle clock: seconds (mod 128), cycles (0..7999) and cycle offset (24.576 MHz ticks).
struct CYCLE_TIME {
    ULONG CL_CycleOffset : 12;
    ULONG CL_CycleCount : 13;
    ULONG CL_SecondCount : 7;
};
static_assert(sizeof(CYCLE_TIME) == 4);

// One part of a receive buffer: an MDL over memory the host controller fills with packet data.
struct ISOCH_DESCRIPTOR {
    ULONG fulFlags;          // DESCRIPTOR_*
    PMDL Mdl;                // the memory; built for non-paged pool
    ULONG ulLength;          // bytes to fill; on completion the bytes actually received
    ULONG nMaxBytesPerFrame; // the largest packet the descriptor takes
    ULONG ulSynch;           // sy value to start on (DESCRIPTOR_SYNCH_ON_SY)
    ULONG ulTag;
    CYCLE_TIME CycleTime;                   // cycle of the first packet received into it
    PBUS_ISOCH_DESCRIPTOR_ROUTINE Callback; // called when the descriptor is complete, or null
    PVOID Context1;
    PVOID Context2;
    NTSTATUS status; // STATUS_SUCCESS once filled
    ULONG_PTR DeviceReserved[8];
    ULONG_PTR BusReserved[8]; // the bus driver's own bookkeeping while attached
    ULONG_PTR PortReserved[16];
};

struct NODE_ADDRESS {
    USHORT NA_Node_Number : 6;
    USHORT NA_Bus_Number : 10;
};

struct ADDRESS_OFFSET {
    USHORT Off_High;
    ULONG Off_Low;
};

struct IO_ADDRESS {
    NODE_ADDRESS IA_Destination_ID;
    ADDRESS_OFFSET IA_Destination_Offset;
};

// The head of the configuration ROM as the bus driver copies it: bus info block and root header.
struct CONFIG_ROM {
    ULONG CR_Info;
    ULONG CR_Signiture;
    ULONG CR_BusInfoBlockCaps;
    ULONG CR_Node_UniqueID[2];
    ULONG CR_Root_Info;
};
static_assert(sizeof(CONFIG_ROM) == 24);

struct GET_LOCAL_HOST_INFO2 {
    ULONG HostCapabilities;
    ULONG MaxAsyncReadRequest;
    ULONG MaxAsyncWriteRequest;
};
static_assert(sizeof(GET_LOCAL_HOST_INFO2) == 12);

struct GET_LOCAL_HOST_INFO7 {
    ULONG HostDmaCapabilities;
    ULONG Reserved;
    ULONGLONG MaxDmaBufferSize;
};
static_assert(sizeof(GET_LOCAL_HOST_INFO7) == 16);

struct IRB {
    ULONG FunctionNumber;
    ULONG Flags;
    ULONG_PTR BusReserved[4];
    ULONG_PTR PortReserved[4];
    union {
        struct {
            IO_ADDRESS DestinationAddress;
            ULONG nNumberOfBytesToRead;
            ULONG nBlockSize;
            ULONG fulFlags;
            PMDL Mdl;
            ULONG ulGeneration;
        } AsyncRead;
        struct {
            IO_ADDRESS DestinationAddress;
            ULONG nNumberOfBytesToWrite;
            ULONG nBlockSize;
            ULONG fulFlags;
            PMDL Mdl;
            ULONG ulGeneration;
        } AsyncWrite;
        struct {
            ULONG GenerationCount;
        } GetGenerationCount;
        struct {
            ULONG fulFlags;
            PBUS_BUS_RESET_NOTIFICATION ResetRoutine;
            PVOID ResetContext;
        } BusResetNotification;
        struct {
            ULONG nLevel;
            PVOID Information;
        } GetLocalHostInformation;
        struct {
            ULONG fulFlags;
            ULONG ulNumberOfDestinations;
            PDEVICE_OBJECT* hDestinationDeviceObjects;
            ULONG* fulSpeed;
        } GetMaxSpeedBetweenDevices;
        struct {
            ULONG nMaxBytesPerFrameRequested;
            ULONG fulSpeed;
            HANDLE hBandwidth;             // out
            ULONG BytesPerFrameAvailable;  // out
            ULONG SpeedSelected;           // out
            ULONG nBandwidthUnitsRequired; // out
        } IsochAllocateBandwidth;
        struct {
            ULONG nRequestedChannel;         // a channel, or ISOCH_ANY_CHANNEL
            ULONG Channel;                   // out
            LARGE_INTEGER ChannelsAvailable; // out: a set bit per free channel (bit 63 - channel)
        } IsochAllocateChannel;
        struct {
            ULONG fulSpeed;
            ULONG fulFlags; // RESOURCE_*
            ULONG nChannel;
            ULONG nMaxBytesPerFrame;
            ULONG nNumberOfBuffers;
            ULONG nMaxBufferSize;
            ULONG nQuadletsToStrip;
            HANDLE hResource; // out
        } IsochAllocateResources;
        struct {
            HANDLE hResource;
            ULONG nNumberOfDescriptors;
            ISOCH_DESCRIPTOR* pIsochDescriptor;
        } IsochAttachBuffers, IsochDetachBuffers;
        struct {
            HANDLE hBandwidth;
        } IsochFreeBandwidth;
        struct {
            ULONG nChannel;
        } IsochFreeChannel;
        struct {
            HANDLE hResource;
        } IsochFreeResources;
        struct {
            HANDLE hResource;
            ULONG fulFlags;
            CYCLE_TIME StartTime;
        } IsochListen;
        struct {
            HANDLE hResource;
            ULONG fulFlags;
        } IsochStop;
        struct {
            CONFIG_ROM* ConfigRom;
            ULONG UnitDirectoryBufferSize;
            PVOID UnitDirectory;
            IO_ADDRESS UnitDirectoryLocation;
            ULONG UnitDependentDirectoryBufferSize;
            PVOID UnitDependentDirectory;
            IO_ADDRESS UnitDependentDirectoryLocation;
            ULONG VendorLeafBufferSize;
            PVOID VendorLeaf;
            ULONG ModelLeafBufferSize;
            PVOID ModelLeaf;
        } GetConfigurationInformation;
    } u;
};
