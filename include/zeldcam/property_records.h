// The records a client exchanges with the driver's feature properties, shared by the driver, the
// property pages and the plug-in: the 48-byte integer record and the 56-byte absolute record, and
// the meaning of their flag and capability words.
#pragma once

#include <cstddef>

#include "platform/streamclass/ks.h"

// Capabilities of a feature, as every get reports them.
inline constexpr ULONG kCapabilityAutomatic = 0x1;
inline constexpr ULONG kCapabilityManual = 0x2;
inline constexpr ULONG kCapabilityOnOff = 0x4;
inline constexpr ULONG kCapabilityOnePush = 0x8;

// Flags of a ControlRecord. A get reports the feature's mode; a set honours automatic, off and
// one-push and ignores manual.
inline constexpr ULONG kControlFlagAutomatic = 0x1;
inline constexpr ULONG kControlFlagManual = 0x2; // neither automatic nor absolute control in use
inline constexpr ULONG kControlFlagOff = 0x4;
inline constexpr ULONG kControlFlagOnePush = 0x8; // a get: running; a set: start one

// Flags of an AbsExposureRecord.
inline constexpr ULONG kAbsoluteFlagAutomatic = 0x1;
inline constexpr ULONG kAbsoluteFlagInUse = 0x2; // absolute control in use; always set by a get
inline constexpr ULONG kAbsoluteFlagOff = 0x4;
inline constexpr ULONG kAbsoluteFlagOnePush = 0x8;

// A feature in register units.
struct ControlRecord {
    KSPROPERTY Property; // left as the client sent it
    LONG Value;
    ULONG Flags;        // kControlFlag*
    ULONG Capabilities; // kCapability*
    // The feature's range and the value the camera had at start-up.
    LONG Minimum;
    LONG Maximum;
    LONG Default;
};
static_assert(sizeof(ControlRecord) == 48);
static_assert(offsetof(ControlRecord, Value) == 24);
static_assert(offsetof(ControlRecord, Flags) == 28);
static_assert(offsetof(ControlRecord, Capabilities) == 32);
static_assert(offsetof(ControlRecord, Minimum) == 36);
static_assert(offsetof(ControlRecord, Maximum) == 40);
static_assert(offsetof(ControlRecord, Default) == 44);

// A feature in its physical unit (seconds, decibels), as the camera's IEEE singles give it.
struct AbsExposureRecord {
    KSPROPERTY Property; // left as the client sent it
    // The value, the camera's range and the value at start-up.
    float Value;
    float Minimum;
    float Maximum;
    float Default;
    ULONG Flags;        // kAbsoluteFlag*
    ULONG Capabilities; // kCapability*
    UCHAR Reserved[8];  // never written by the driver
};
static_assert(sizeof(AbsExposureRecord) == 56);
static_assert(offsetof(AbsExposureRecord, Value) == 24);
static_assert(offsetof(AbsExposureRecord, Minimum) == 28);
static_assert(offsetof(AbsExposureRecord, Maximum) == 32);
static_assert(offsetof(AbsExposureRecord, Default) == 36);
static_assert(offsetof(AbsExposureRecord, Flags) == 40);
static_assert(offsetof(AbsExposureRecord, Capabilities) == 44);

// The camera's automatic functions (brightness reference and gain limit, or the packed layout's
// two values), as the maker's control set reports and takes them.
struct AutoFunctionRecord {
    KSPROPERTY Property; // left as the client sent it
    LONG Enable;
    LONG FirstValue;
    LONG FirstMinimum;
    LONG FirstMaximum;
    LONG FirstDefault;
    LONG SecondValue;
    LONG SecondMinimum;
    LONG SecondMaximum;
    LONG SecondDefault;
    LONG FirstSwitch;
    LONG FirstSwitchAtDiscovery;
    LONG SecondSwitch;
    LONG Level;
    ULONG UnavailableMask; // 1: the first switch, 2: the first values, 4: the second values
    UCHAR Reserved[8];     // never written by the driver
};
static_assert(sizeof(AutoFunctionRecord) == 88);
static_assert(offsetof(AutoFunctionRecord, Enable) == 24);
static_assert(offsetof(AutoFunctionRecord, SecondValue) == 44);
static_assert(offsetof(AutoFunctionRecord, FirstSwitch) == 60);
static_assert(offsetof(AutoFunctionRecord, UnavailableMask) == 76);

