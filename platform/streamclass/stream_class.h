// The stream class as its minidrivers see it: registration, the request block (SRB) and its command
// codes, stream descriptors, and the completion notifications.
#pragma once

#include "platform/kernel/io.h"
#include "platform/streamclass/ks.h"

enum SRB_COMMAND : ULONG {
    SRB_READ_DATA = 0x001,
    SRB_WRITE_DATA = 0x002,
    SRB_GET_STREAM_STATE = 0x003,
    SRB_SET_STREAM_STATE = 0x004,
    SRB_SET_STREAM_PROPERTY = 0x005,
    SRB_GET_STREAM_PROPERTY = 0x006,
    SRB_OPEN_MASTER_CLOCK = 0x007,
    SRB_INDICATE_MASTER_CLOCK = 0x008,
    SRB_UNKNOWN_STREAM_COMMAND = 0x009,
    SRB_SET_STREAM_RATE = 0x00A,
    SRB_PROPOSE_DATA_FORMAT = 0x00B,
    SRB_CLOSE_MASTER_CLOCK = 0x00C,

    SRB_GET_STREAM_INFO = 0x100,
    SRB_OPEN_STREAM = 0x101,
    SRB_CLOSE_STREAM = 0x102,
    SRB_OPEN_DEVICE_INSTANCE = 0x103,
    SRB_CLOSE_DEVICE_INSTANCE = 0x104,
    SRB_GET_DEVICE_PROPERTY = 0x105,
    SRB_SET_DEVICE_PROPERTY = 0x106,
    SRB_INITIALIZE_DEVICE = 0x107,
    SRB_CHANGE_POWER_STATE = 0x108,
    SRB_UNINITIALIZE_DEVICE = 0x109,
    SRB_UNKNOWN_DEVICE_COMMAND = 0x10A,
    SRB_PAGING_OUT_DRIVER = 0x10B,
    SRB_GET_DATA_INTERSECTION = 0x10C,
    SRB_INITIALIZATION_COMPLETE = 0x10D,
    SRB_SURPRISE_REMOVAL = 0x10E,
};

inline constexpr ULONG SRB_HW_FLAGS_DATA_TRANSFER = 0x00000001;
inline constexpr ULONG SRB_HW_FLAGS_STREAM_REQUEST = 0x00000002;

enum DEVICE_POWER_STATE : LONG {
    PowerDeviceUnspecified = 0,
    PowerDeviceD0 = 1,
    PowerDeviceD1 = 2,
    PowerDeviceD2 = 3,
    PowerDeviceD3 = 4,
};

struct HW_STREAM_REQUEST_BLOCK;
struct HW_STREAM_OBJECT;
using PHW_STREAM_REQUEST_BLOCK = HW_STREAM_REQUEST_BLOCK*;
using PHW_RECEIVE_DEVICE_SRB = void (*)(PHW_STREAM_REQUEST_BLOCK srb);
using PHW_CANCEL_SRB = void (*)(PHW_STREAM_REQUEST_BLOCK srb);
using PHW_REQUEST_TIMEOUT_HANDLER = void (*)(PHW_STREAM_REQUEST_BLOCK srb);
using PHW_INTERRUPT = BOOLEAN (*)(PVOID deviceExtension);

// What a minidriver registers at load.
struct HW_INITIALIZATION_DATA {
    ULONG HwInitializationDataSize;
    PHW_INTERRUPT HwInterrupt;
    PHW_RECEIVE_DEVICE_SRB HwReceivePacket;
    PHW_CANCEL_SRB HwCancelPacket;
    PHW_REQUEST_TIMEOUT_HANDLER HwRequestTimeoutHandler;
    ULONG DeviceExtensionSize;
    ULONG PerRequestExtensionSize;
    ULONG PerStreamExtensionSize;
    ULONG FilterInstanceExtensionSize;
    BOOLEAN BusMasterDMA;
    BOOLEAN Dma24BitAddresses;
    ULONG BufferAlignment;
    BOOLEAN TurnOffSynchronization;
    ULONG DmaBufferSize;
    ULONG NumNameExtensions;
    const void* NameExtensionArray;
};

// Handed with SRB_INITIALIZE_DEVICE.
struct PORT_CONFIGURATION_INFORMATION {
    ULONG SizeOfThisPacket;
    PVOID HwDeviceExtension;
    PDEVICE_OBJECT ClassDeviceObject;
    PDEVICE_OBJECT PhysicalDeviceObject;
    ULONG SystemIoBusNumber;
    ULONG AdapterInterfaceType;
    ULONG BusInterruptLevel;
    ULONG BusInterruptVector;
    ULONG InterruptMode;
    ULONG DmaChannel;
    ULONG NumberOfAccessRanges;
    PVOID AccessRanges;
    ULONG StreamDescriptorSize; // set by the minidriver: bytes of its stream descriptor
    PIRP Irp;
    PDEVICE_OBJECT RealPhysicalDeviceObject;
};

struct HW_STREAM_HEADER {
    ULONG NumberOfStreams;
    ULONG SizeOfHwStreamInformation;
    ULONG NumDevPropArrayEntries;
    const KSPROPERTY_SET* DevicePropertiesArray;
    ULONG NumDevEventArrayEntries;
    const void* DeviceEventsArray;
    const KSTOPOLOGY* Topology;
    PVOID DeviceEventRoutine;
    LONG NumDevMethodArrayEntries;
    const void* DeviceMethodsArray;
};

struct HW_STREAM_INFORMATION {
    ULONG NumberOfPossibleInstances;
    KSPIN_DATAFLOW DataFlow;
    BOOLEAN DataAccessible;
    ULONG NumberOfFormatArrayEntries;
    KSDATAFORMAT** StreamFormatsArray;
    PVOID ClassReserved[4];
    ULONG NumStreamPropArrayEntries;
    const KSPROPERTY_SET* StreamPropertiesArray;
    ULONG NumStreamEventArrayEntries;
    const void* StreamEventsArray;
    const GUID* Category;
    const GUID* Name;
    ULONG MediumsCount;
    const KSPIN_MEDIUM* Mediums;
    BOOLEAN BridgeStream;
    ULONG Reserved[2];
};

// The buffer of SRB_GET_STREAM_INFO: one header, then one information record per stream.
struct HW_STREAM_DESCRIPTOR {
    HW_STREAM_HEADER StreamHeader;
    HW_STREAM_INFORMATION StreamInfo;
};

using PHW_RECEIVE_STREAM_SRB = void (*)(PHW_STREAM_REQUEST_BLOCK srb);

// A clock the minidriver offers (none here: its flags stay 0).
struct HW_CLOCK_OBJECT {
    PVOID HwClockFunction;
    ULONG ClockSupportFlags;
};

struct HW_STREAM_OBJECT {
    ULONG SizeOfThisPacket;
    ULONG StreamNumber;
    PVOID HwStreamExtension;
    PHW_RECEIVE_STREAM_SRB ReceiveDataPacket;
    PHW_RECEIVE_STREAM_SRB ReceiveControlPacket;
    BOOLEAN Dma;
    BOOLEAN Pio;
    PVOID HwDeviceExtension;
    ULONG StreamHeaderMediaSpecific;
    ULONG StreamHeaderWorkspace;
    BOOLEAN Allocator;
    HW_CLOCK_OBJECT HwClockObject;
};

enum TIME_FUNCTION : ULONG { TIME_GET_STREAM_TIME = 0, TIME_READ_ONBOARD_CLOCK = 1, TIME_SET_ONBOARD_CLOCK = 2 };

// A question to a master clock, and its answer (Time in 100 ns units).
struct HW_TIME_CONTEXT {
    PVOID HwDeviceExtension;
    HW_STREAM_OBJECT* HwStreamObject;
    TIME_FUNCTION Function;
    ULONGLONG Time;
    ULONGLONG SystemTime;
};

// A property request as the stream class hands it over.
struct STREAM_PROPERTY_DESCRIPTOR {
    KSPROPERTY* Property;
    ULONG PropertySetID; // index of the set in the table the minidriver published
    PVOID PropertyInfo;  // the data buffer
    ULONG PropertyInputSize;
    ULONG PropertyOutputSize;
};

// One request to the minidriver. The stream class owns it; the minidriver completes it once.
struct HW_STREAM_REQUEST_BLOCK {
    ULONG SizeOfThisPacket;
    SRB_COMMAND Command;
    NTSTATUS Status;
    HW_STREAM_OBJECT* StreamObject;
    PVOID HwDeviceExtension;
    PVOID SRBExtension; // per-request extension of the registered size
    union {
        HW_STREAM_DESCRIPTOR* StreamBuffer;
        KSSTATE StreamState;
        STREAM_PROPERTY_DESCRIPTOR* PropertyInfo;
        KSDATAFORMAT* OpenFormat;
        PORT_CONFIGURATION_INFORMATION* ConfigInfo;
        PVOID MasterClockHandle;
        DEVICE_POWER_STATE DeviceState;
        PVOID IntersectInfo;
        PVOID DataBufferArray;
    } CommandData;
    ULONG NumberOfBuffers;
    ULONG TimeoutCounter;  // seconds left before the time-out handler is called; 0 = none
    ULONG TimeoutOriginal; // the time-out the request started with
    HW_STREAM_REQUEST_BLOCK* NextSRB;
    PIRP Irp;
    ULONG Flags; // SRB_HW_FLAGS_*
    PVOID HwInstanceExtension;
    union {
        ULONG NumberOfBytesToTransfer;
        ULONG ActualBytesTransferred;
    };
};

enum STREAM_MINIDRIVER_DEVICE_NOTIFICATION_TYPE { ReadyForNextDeviceRequest = 0, DeviceRequestComplete = 1 };
enum STREAM_MINIDRIVER_STREAM_NOTIFICATION_TYPE {
    ReadyForNextStreamDataRequest = 0,
    ReadyForNextStreamControlRequest = 1,
    StreamRequestComplete = 3,
};

NTSTATUS StreamClassRegisterAdapter(PVOID driverObject, PVOID registryPath, HW_INITIALIZATION_DATA* data);
void StreamClassDeviceNotification(STREAM_MINIDRIVER_DEVICE_NOTIFICATION_TYPE type, PVOID hwDeviceExtension,
                                   PHW_STREAM_REQUEST_BLOCK srb);
// Asks the master clock behind `clock` (the handle of SRB_INDICATE_MASTER_CLOCK) for the time the
// context's Function names; the answer lands in context->Time and context->SystemTime.
void StreamClassQueryMasterClockSync(HANDLE clock, HW_TIME_CONTEXT* context);
void StreamClassStreamNotification(STREAM_MINIDRIVER_STREAM_NOTIFICATION_TYPE type, HW_STREAM_OBJECT* stream,
                                   PHW_STREAM_REQUEST_BLOCK srb);
