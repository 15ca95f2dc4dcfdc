// One camera feature as the driver keeps it: what the camera said of it at start-up, the words it
// last read or wrote, its absolute value registers, and the per-device range and default that a
// bound property item reports to clients. Fourteen per camera, one per slot (FeatureSlot).
#pragma once

#include "platform/streamclass/ks.h"

// The feature slots, in the order of the records in the device extension.
enum FeatureSlot : ULONG {
    kSlotBrightness = 0,
    kSlotAutoExposure = 1,
    kSlotSharpness = 2,
    kSlotWhiteBalance = 3,
    kSlotHue = 4,
    kSlotSaturation = 5,
    kSlotGamma = 6,
    kSlotGain = 7,
    kSlotIris = 8,
    kSlotFocus = 9,
    kSlotTriggerDelay = 10,
    kSlotZoom = 11,
    kSlotShutter = 12,
    kSlotExposureAutoMax = 13,
    kFeatureSlotCount = 14,
};

struct FeatureRecord {
    // What a bound property item reports (basic support): a copy of the static item's values whose
    // two member lists point at this record's stepping and default.
    KSPROPERTY_VALUES Values;
    KSPROPERTY_MEMBERSLIST MembersList[2];
    KSPROPERTY_STEPPING_LONG Stepping; // delta 1; the camera's range
    LONG DefaultValue;

    // From the inquiry and control registers at start-up, in register units.
    ULONG Minimum;
    ULONG Maximum;
    ULONG ValueAtStartup; // Value field of the control register as first read

    // The property item bound to the record (none: a null set GUID).
    GUID BoundSet;
    ULONG BoundId;

    // The registers. Inquiry bit 31 clear: the feature is absent for every operation. Control: the
    // word as last read or written.
    ULONG Inquiry;
    ULONG Control;

    // Absolute control: where the three singles (minimum, maximum, value) are, their limits, the
    // value at start-up and the value last written.
    ULONG AbsoluteAddress;
    float AbsoluteMinimum;
    float AbsoluteMaximum;
    float AbsoluteAtStartup;
    float AbsoluteLastWritten;
};
