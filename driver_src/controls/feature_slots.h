// The feature slots as a table: for each slot the registry name its settings are kept under, the
// feature's offset in its register blocks, the register block it lives in, where the camera
// reports the feature present, and the standard property item bound to it. Read by capability
// discovery, feature set-up and the save of the settings.
#pragma once

#include "driver_src/device/device_extension.h"

// Which registers a feature's inquiry (+0x500), absolute offset (+0x700) and control (+0x800)
// blocks count from.
enum class FeatureRegisterBlock : UCHAR {
    kCommandRegisters, // the IIDC command registers
    kMaker,            // the maker's block at 0xF1F00000
};

// Where a feature's presence bit lives.
enum class FeaturePresenceWord : UCHAR {
    kFeatureHiInquiry, // FEATURE_HI_INQ
    kFeatureLoInquiry, // FEATURE_LO_INQ
    kVendorCaps,       // the maker's capability word (0xF1F00400)
};

struct FeatureSlotInfo {
    const WCHAR* Name; // value name in the settings key; "Abs" appended for the absolute value
    ULONG Offset;
    FeatureRegisterBlock Block;
    FeaturePresenceWord PresenceWord;
    ULONG PresenceBit;
    const GUID* BoundSet; // null: the slot binds no standard item
    ULONG BoundId;
};

// Indexed by FeatureSlot.
extern const FeatureSlotInfo kFeatureSlots[kFeatureSlotCount];

// The order in which shutdown stores the features' settings.
extern const FeatureSlot kFeatureSaveOrder[kFeatureSlotCount];

// The base address the slot's feature offsets count from.
ULONG FeatureRegisterBase(const DeviceExtension* device, const FeatureSlotInfo& slot);
