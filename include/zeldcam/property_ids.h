// Property ids of the driver's own property sets (identifiers.h gives the sets), shared by the
// driver, the property pages and the plug-in. Ids are part of the driver's interface: they never
// change.
#pragma once

#include "platform/kernel/nt_types.h"

namespace zeldcam::ids {

// ---- PROPSETID_ORVEX_CONTROL: camera features, registers and the maker's functions ----
inline constexpr ULONG kControlRegisterOffset = 0; // register pass-through: the offset
inline constexpr ULONG kControlRegisterValue = 1;  // register pass-through: the register there
inline constexpr ULONG kControlWhiteBalanceUB = 101;
inline constexpr ULONG kControlWhiteBalanceVR = 102;
inline constexpr ULONG kControlAutoExposureReference = 106;
inline constexpr ULONG kControlOnePushWhiteBalance = 107;
inline constexpr ULONG kControlExposureKey = 108;     // log2 seconds
inline constexpr ULONG kControlShutterRegister = 109; // SHUTTER in register units
inline constexpr ULONG kControlReserved113 = 113;     // listed, never enabled
inline constexpr ULONG kControlTrigger = 115;
inline constexpr ULONG kControlReserved116 = 116; // listed, never enabled
inline constexpr ULONG kControlImageLeft = 118;
inline constexpr ULONG kControlImageTop = 119;
inline constexpr ULONG kControlWriteBlock = 121;
inline constexpr ULONG kControlRegister122 = 122; // the maker's control register 0xF1F00038
inline constexpr ULONG kControlRegister123 = 123; // the maker's control register 0xF1F0003C
inline constexpr ULONG kControlOnePushFocus = 124;
inline constexpr ULONG kControlAutoFunctions = 125;
inline constexpr ULONG kControlShutterSeconds = 200;
inline constexpr ULONG kControlExposureAutoMaxAutomatic = 202;
inline constexpr ULONG kControlWhiteBalanceThird = 206; // the maker's third component
inline constexpr ULONG kControlCentreImage = 211;
inline constexpr ULONG kControlBinning = 212;
inline constexpr ULONG kControlSoftwareTrigger = 213;
inline constexpr ULONG kControlTriggerDelay = 238; // microseconds
inline constexpr ULONG kControlGainHundredthsDb = 241;
inline constexpr ULONG kControlExposureAutoMaxSeconds = 246;
inline constexpr ULONG kControlAbsoluteBase = 0x100008;  // absolute pass-through: the base address
inline constexpr ULONG kControlAbsoluteValue = 0x100009; // absolute pass-through: the register there

// ---- PROPSETID_ORVEX_INFO: identity texts ----
inline constexpr ULONG kInfoVendor = 100;        // node vendor id and vendor name
inline constexpr ULONG kInfoModel = 101;         // serial number and model name
inline constexpr ULONG kInfoDriverVersion = 102; // extended-features flag and the version text
inline constexpr ULONG kInfoVendorName = 103;

// ---- PROPSETID_ORVEX_DESCRIPTOR: identity records ----
inline constexpr ULONG kDescriptorDriver = 0;
inline constexpr ULONG kDescriptorCamera = 1;

// ---- PROPSETID_ORVEX_DEBUG ----
inline constexpr ULONG kDebugPresence = 0; // reads 1; writes are accepted and ignored
inline constexpr ULONG kDebugOverlay = 1;
inline constexpr ULONG kDebugCommandBase = 2;
inline constexpr ULONG kDebugRegisterList = 3;  // registers one by one
inline constexpr ULONG kDebugRegisterBlock = 4; // one block transfer

// ---- PROPSETID_ORVEX_FRAMERATE ----
inline constexpr ULONG kFrameRateIntervals = 0;

// ---- PROPSETID_ORVEX_IMAGEPROC: colour correction and defect pixels ----
inline constexpr ULONG kImageProcColorMatrixEnable = 0;
inline constexpr ULONG kImageProcColorMatrixFirst = 1; // coefficients 1 to 9, rows of a 3x3 matrix
inline constexpr ULONG kImageProcColorMatrixLast = 9;
inline constexpr ULONG kImageProcStoredValue = 10;
inline constexpr ULONG kImageProcReserved11 = 11; // handed to the defect pixel handlers
inline constexpr ULONG kImageProcReserved12 = 12; // handed to the defect pixel handlers
inline constexpr ULONG kImageProcDefectEnable = 32;
inline constexpr ULONG kImageProcDefectShow = 36;
inline constexpr ULONG kImageProcDefectListData = 37;
inline constexpr ULONG kImageProcDefectSave = 38;
inline constexpr ULONG kImageProcDefectLoad = 39;

} // namespace zeldcam::ids
