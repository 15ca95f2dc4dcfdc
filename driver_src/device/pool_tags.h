// Pool tags of the driver, one per kind of allocation, so a leak names its owner.
#pragma once

#include "platform/kernel/pool.h"

inline constexpr ULONG kTagTransferBuffer = PoolTag("ZcTb"); // camera memory bounce buffers
inline constexpr ULONG kTagResetRequest = PoolTag("ZcRr");   // bus-reset generation requests
inline constexpr ULONG kTagConfigRom = PoolTag("ZcRo");      // the configuration ROM header copy
inline constexpr ULONG kTagDirectory = PoolTag("ZcDi");      // unit and unit dependent directories
inline constexpr ULONG kTagLeaf = PoolTag("ZcLf");           // vendor and model leaves, start-up only
inline constexpr ULONG kTagResetRecovery = PoolTag("ZcRv");  // the bus-reset recovery record
inline constexpr ULONG kTagRecoveryWork = PoolTag("ZcRw");   // a queued recovery work item's context
inline constexpr ULONG kTagPropertySets = PoolTag("ZcPs");   // the per-device property-set table
inline constexpr ULONG kTagPropertyItems = PoolTag("ZcPi");  // per-device property item arrays
inline constexpr ULONG kTagItemArrayList = PoolTag("ZcPl");  // the list of those arrays
inline constexpr ULONG kTagSettingsBuffer = PoolTag("ZcSv"); // value information of a settings read
inline constexpr ULONG kTagModeList = PoolTag("ZcMl");     // the camera's video modes
inline constexpr ULONG kTagCatalogue = PoolTag("ZcCa");    // the catalogue and its building list
inline constexpr ULONG kTagPublished = PoolTag("ZcPb");    // published range blocks and their array
inline constexpr ULONG kTagSweep = PoolTag("ZcSw");        // Format_7 packet-size sweeps
inline constexpr ULONG kTagProbeCache = PoolTag("ZcPc");   // Format_7 interval probe results
inline constexpr ULONG kTagReceiver = PoolTag("ZcIr");      // a stream's isochronous receiver
inline constexpr ULONG kTagReceiveBuffer = PoolTag("ZcRb"); // receive buffer records and their array
inline constexpr ULONG kTagFrameData = PoolTag("ZcFd");     // receive buffers' frame memory
inline constexpr ULONG kTagDescriptors = PoolTag("ZcDs");   // receive buffers' descriptor arrays
inline constexpr ULONG kTagFrameCopy = PoolTag("ZcFc");     // frame copies for the conversion thread
inline constexpr ULONG kTagQueueNode = PoolTag("ZcQn");     // read-queue nodes (lookaside list)

// The maker's diagnostic properties: short-lived copies on a request's way.
inline constexpr ULONG kTagRegisterList = PoolTag("ZcRl"); // bus-order values of a register list write
inline constexpr ULONG kTagIntervalList = PoolTag("ZcIl"); // frame intervals before they are packed

// Defect pixel compensation.
inline constexpr ULONG kTagDefectMap = PoolTag("ZcDm");     // the map (non-paged)
inline constexpr ULONG kTagDefectLists = PoolTag("ZcDc");   // correction lists (non-paged)
inline constexpr ULONG kTagDefectList = PoolTag("ZcDl");    // the defect list and its work copies
inline constexpr ULONG kTagMemoryRecord = PoolTag("ZcMr");  // camera memory records and their array
