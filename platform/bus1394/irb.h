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

using PBUS_BUS_RESET_NOTIFICATION = void (*)(PVOID context);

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
