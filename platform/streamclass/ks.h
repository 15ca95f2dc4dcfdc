// Kernel Streaming records the stream class and its minidrivers share: property sets and items,
// topology, data formats, pin states, and the category and pin-name identifiers.
#pragma once

#include "platform/common/guid.h"
#include "platform/common/var_type.h"
#include "platform/kernel/nt_types.h"

enum KSSTATE : LONG { KSSTATE_STOP = 0, KSSTATE_ACQUIRE = 1, KSSTATE_PAUSE = 2, KSSTATE_RUN = 3 };

enum KSPIN_DATAFLOW : LONG { KSPIN_DATAFLOW_IN = 1, KSPIN_DATAFLOW_OUT = 2 };

inline constexpr ULONG KSPROPERTY_TYPE_GET = 0x00000001;
inline constexpr ULONG KSPROPERTY_TYPE_SET = 0x00000002;

// Identifies one property of one set, with the get/set flags.
struct KSIDENTIFIER {
    GUID Set;
    ULONG Id;
    ULONG Flags;
};
using KSPROPERTY = KSIDENTIFIER;
static_assert(sizeof(KSPROPERTY) == 24);

// The range and default a property reports to clients (basic support): a type, then member lists
// (ranges with their stepping, and values flagged as defaults).
inline constexpr ULONG KSPROPERTY_MEMBER_RANGES = 1;
inline constexpr ULONG KSPROPERTY_MEMBER_STEPPEDRANGES = 2;
inline constexpr ULONG KSPROPERTY_MEMBER_VALUES = 3;
inline constexpr ULONG KSPROPERTY_MEMBER_FLAG_DEFAULT = 1;

struct KSPROPERTY_BOUNDS_LONG {
    LONG SignedMinimum;
    LONG SignedMaximum;
};
struct KSPROPERTY_STEPPING_LONG {
    ULONG SteppingDelta;
    ULONG Reserved;
    KSPROPERTY_BOUNDS_LONG Bounds;
};
static_assert(sizeof(KSPROPERTY_STEPPING_LONG) == 16);
struct KSPROPERTY_MEMBERSHEADER {
    ULONG MembersFlags; // KSPROPERTY_MEMBER_*
    ULONG MembersSize;  // bytes of one member
    ULONG MembersCount;
    ULONG Flags; // KSPROPERTY_MEMBER_FLAG_*
};
struct KSPROPERTY_MEMBERSLIST {
    KSPROPERTY_MEMBERSHEADER MembersHeader;
    const void* Members;
};
struct KSPROPERTY_VALUES {
    KSIDENTIFIER PropTypeSet; // KSPROPTYPESETID_General with the VT_ type as id
    ULONG MembersListCount;
    const KSPROPERTY_MEMBERSLIST* MembersList;
};

struct IRP;
using PFNKSHANDLER = NTSTATUS (*)(IRP* irp, KSIDENTIFIER* request, PVOID data);

// One property of a set. Minidrivers of the stream class say only whether get and set are
// supported; the stream class routes the request to them as an SRB.
struct KSPROPERTY_ITEM {
    ULONG PropertyId;
    union {
        PFNKSHANDLER GetPropertyHandler;
        BOOLEAN GetSupported;
    };
    ULONG MinProperty;
    ULONG MinData;
    union {
        PFNKSHANDLER SetPropertyHandler;
        BOOLEAN SetSupported;
    };
    const void* Values;
    ULONG RelationsCount;
    const KSPROPERTY* Relations;
    PFNKSHANDLER SupportHandler;
    ULONG SerializedSize;
};

struct KSPROPERTY_SET {
    const GUID* Set;
    ULONG PropertiesCount;
    const KSPROPERTY_ITEM* PropertyItem;
    ULONG FastIoCount;
    const void* FastIoTable;
};

struct KSTOPOLOGY_CONNECTION {
    ULONG FromNode;
    ULONG FromNodePin;
    ULONG ToNode;
    ULONG ToNodePin;
};

struct KSTOPOLOGY {
    ULONG CategoriesCount;
    const GUID* Categories;
    ULONG TopologyNodesCount;
    const GUID* TopologyNodes;
    ULONG TopologyConnectionsCount;
    const KSTOPOLOGY_CONNECTION* TopologyConnections;
    const GUID* TopologyNodesNames;
    ULONG Reserved;
};

// The head of every data format and data range.
struct KSDATAFORMAT {
    ULONG FormatSize;
    ULONG Flags;
    ULONG SampleSize;
    ULONG Reserved;
    GUID MajorFormat;
    GUID SubFormat;
    GUID Specifier;
};
static_assert(sizeof(KSDATAFORMAT) == 64);
using KSDATARANGE = KSDATAFORMAT;

struct KSPIN_MEDIUM {
    GUID Set;
    ULONG Id;
    ULONG Flags;
};

// Identifiers of this platform. The values are this stand-in's own; only their identity matters.
inline constexpr GUID KSCATEGORY_VIDEO{
    0x5D2C1A01, 0x7E43, 0x4B1A, {0x9C, 0x21, 0x3A, 0x55, 0x0E, 0x61, 0x10, 0x01}};
inline constexpr GUID KSCATEGORY_CAPTURE{
    0x5D2C1A02, 0x7E43, 0x4B1A, {0x9C, 0x21, 0x3A, 0x55, 0x0E, 0x61, 0x10, 0x02}};
inline constexpr GUID PINNAME_VIDEO_CAPTURE{
    0x5D2C1A03, 0x7E43, 0x4B1A, {0x9C, 0x21, 0x3A, 0x55, 0x0E, 0x61, 0x10, 0x03}};
inline constexpr GUID KSPROPSETID_Connection{
    0x5D2C1A04, 0x7E43, 0x4B1A, {0x9C, 0x21, 0x3A, 0x55, 0x0E, 0x61, 0x10, 0x04}};
inline constexpr GUID PROPSETID_VIDCAP_DROPPEDFRAMES{
    0x5D2C1A05, 0x7E43, 0x4B1A, {0x9C, 0x21, 0x3A, 0x55, 0x0E, 0x61, 0x10, 0x05}};

inline constexpr GUID KSPROPTYPESETID_General{
    0x5D2C1A06, 0x7E43, 0x4B1A, {0x9C, 0x21, 0x3A, 0x55, 0x0E, 0x61, 0x10, 0x06}};
// The standard video capture property sets.
inline constexpr GUID PROPSETID_VIDCAP_VIDEOPROCAMP{
    0x5D2C1A07, 0x7E43, 0x4B1A, {0x9C, 0x21, 0x3A, 0x55, 0x0E, 0x61, 0x10, 0x07}};
inline constexpr GUID PROPSETID_VIDCAP_CAMERACONTROL{
    0x5D2C1A08, 0x7E43, 0x4B1A, {0x9C, 0x21, 0x3A, 0x55, 0x0E, 0x61, 0x10, 0x08}};
inline constexpr GUID PROPSETID_VIDCAP_VIDEOCONTROL{
    0x5D2C1A09, 0x7E43, 0x4B1A, {0x9C, 0x21, 0x3A, 0x55, 0x0E, 0x61, 0x10, 0x09}};

inline constexpr ULONG KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS = 0;
inline constexpr ULONG KSPROPERTY_VIDEOPROCAMP_CONTRAST = 1;
inline constexpr ULONG KSPROPERTY_VIDEOPROCAMP_HUE = 2;
inline constexpr ULONG KSPROPERTY_VIDEOPROCAMP_SATURATION = 3;
inline constexpr ULONG KSPROPERTY_VIDEOPROCAMP_SHARPNESS = 4;
inline constexpr ULONG KSPROPERTY_VIDEOPROCAMP_GAMMA = 5;
inline constexpr ULONG KSPROPERTY_VIDEOPROCAMP_COLORENABLE = 6;
inline constexpr ULONG KSPROPERTY_VIDEOPROCAMP_WHITEBALANCE = 7;
inline constexpr ULONG KSPROPERTY_VIDEOPROCAMP_BACKLIGHT_COMPENSATION = 8;
inline constexpr ULONG KSPROPERTY_VIDEOPROCAMP_GAIN = 9;
inline constexpr ULONG KSPROPERTY_CAMERACONTROL_PAN = 0;
inline constexpr ULONG KSPROPERTY_CAMERACONTROL_TILT = 1;
inline constexpr ULONG KSPROPERTY_CAMERACONTROL_ROLL = 2;
inline constexpr ULONG KSPROPERTY_CAMERACONTROL_ZOOM = 3;
inline constexpr ULONG KSPROPERTY_CAMERACONTROL_EXPOSURE = 4;
inline constexpr ULONG KSPROPERTY_CAMERACONTROL_IRIS = 5;
inline constexpr ULONG KSPROPERTY_CAMERACONTROL_FOCUS = 6;
inline constexpr ULONG KSPROPERTY_VIDEOCONTROL_CAPS = 0;
inline constexpr ULONG KSPROPERTY_VIDEOCONTROL_ACTUAL_FRAME_RATE = 1;
inline constexpr ULONG KSPROPERTY_VIDEOCONTROL_FRAME_RATES = 2;
inline constexpr ULONG KSPROPERTY_VIDEOCONTROL_MODE = 3;

inline constexpr ULONG KSPROPERTY_CONNECTION_ALLOCATORFRAMING = 3;
inline constexpr ULONG KSPROPERTY_DROPPEDFRAMES_CURRENT = 0;

// --- Streaming ---------------------------------------------------------------------------------

// A time in 100 ns units, scaled by Numerator / Denominator.
struct KSTIME {
    LONGLONG Time;
    ULONG Numerator;
    ULONG Denominator;
};
static_assert(sizeof(KSTIME) == 16);

// The head of each buffer a client streams; the pin's media-specific record follows it.
struct KSSTREAM_HEADER {
    ULONG Size; // this header plus the record that follows it
    ULONG TypeSpecificFlags;
    KSTIME PresentationTime;
    LONGLONG Duration;
    ULONG FrameExtent; // bytes the client's buffer offers
    ULONG DataUsed;    // bytes the driver filled
    PVOID Data;
    ULONG OptionsFlags; // KSSTREAM_HEADER_OPTIONSF_*
    ULONG Reserved;
};
static_assert(sizeof(KSSTREAM_HEADER) == 56);

inline constexpr ULONG KSSTREAM_HEADER_OPTIONSF_SPLICEPOINT = 0x00000001;
inline constexpr ULONG KSSTREAM_HEADER_OPTIONSF_TIMEVALID = 0x00000010;
inline constexpr ULONG KSSTREAM_HEADER_OPTIONSF_DURATIONVALID = 0x00000100;

// How a pin wants its buffers allocated.
struct KSALLOCATOR_FRAMING {
    ULONG RequirementsFlags;
    ULONG PoolType;
    ULONG Frames;
    ULONG FrameSize;
    ULONG FileAlignment;
    ULONG Reserved;
};
static_assert(sizeof(KSALLOCATOR_FRAMING) == 24);

inline constexpr ULONG KSALLOCATOR_REQUIREMENTF_SYSTEM_MEMORY = 0x00000002;
inline constexpr ULONG KSALLOCATOR_REQUIREMENTF_PREFERENCES_ONLY = 0x80000000;
inline constexpr ULONG FILE_LONG_ALIGNMENT = 0x00000003;

// The answer of KSPROPERTY_DROPPEDFRAMES_CURRENT.
struct KSPROPERTY_DROPPEDFRAMES_CURRENT_S {
    KSPROPERTY Property;
    LONGLONG PictureNumber;
    LONGLONG DropCount;
    ULONG AverageFrameSize;
};
static_assert(sizeof(KSPROPERTY_DROPPEDFRAMES_CURRENT_S) == 48);

// --- Standard video capture property payloads -------------------------------------------------

// KSPROPERTY_VIDEOPROCAMP_S and KSPROPERTY_CAMERACONTROL_S share this layout.
struct KSPROPERTY_VIDEOPROCAMP_S {
    KSPROPERTY Property;
    LONG Value;
    ULONG Flags;        // 1 automatic, 2 manual
    ULONG Capabilities; // 1 automatic, 2 manual (4 on/off and 8 one-push added by the driver)
    ULONG Reserved;
};
static_assert(sizeof(KSPROPERTY_VIDEOPROCAMP_S) == 40);
using KSPROPERTY_CAMERACONTROL_S = KSPROPERTY_VIDEOPROCAMP_S;

inline constexpr ULONG KSPROPERTY_VIDEOPROCAMP_FLAGS_AUTO = 0x1;
inline constexpr ULONG KSPROPERTY_VIDEOPROCAMP_FLAGS_MANUAL = 0x2;

// KSPROPERTY_VIDEOCONTROL_CAPS_S and KSPROPERTY_VIDEOCONTROL_MODE_S share this layout.
struct KSPROPERTY_VIDEOCONTROL_MODE_S {
    KSPROPERTY Property;
    ULONG StreamIndex;
    LONG Mode; // KS_VideoControlFlag_*
};
static_assert(sizeof(KSPROPERTY_VIDEOCONTROL_MODE_S) == 32);
using KSPROPERTY_VIDEOCONTROL_CAPS_S = KSPROPERTY_VIDEOCONTROL_MODE_S;

inline constexpr LONG KS_VideoControlFlag_ExternalTriggerEnable = 0x4;
inline constexpr LONG KS_VideoControlFlag_Trigger = 0x8;

// The input of KSPROPERTY_VIDEOCONTROL_FRAME_RATES.
struct KSPROPERTY_VIDEOCONTROL_FRAME_RATES_S {
    KSPROPERTY Property;
    ULONG StreamIndex;
    ULONG RangeIndex;
    LONG Width;
    LONG Height;
};
static_assert(sizeof(KSPROPERTY_VIDEOCONTROL_FRAME_RATES_S) == 40);

// The head of a variable-length answer: Size bytes in all, Count items after the head.
struct KSMULTIPLE_ITEM {
    ULONG Size;
    ULONG Count;
};
static_assert(sizeof(KSMULTIPLE_ITEM) == 8);
