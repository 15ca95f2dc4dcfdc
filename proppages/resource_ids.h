// Resource and control identifiers of the property pages. Host programs and tests address the
// controls by these numbers, so they never change.
#pragma once

namespace orvex {

// Dialog templates and the titles of their pages.
inline constexpr int kVideoControlDialog = 126;
inline constexpr int kAdvancedSettingsDialog = 103;
inline constexpr int kAutoShutterDialog = 108;
inline constexpr unsigned kVideoControlTitle = 3;
inline constexpr unsigned kAdvancedSettingsTitle = 5;
inline constexpr unsigned kAutoShutterTitle = 6;

// Icons.
inline constexpr int kLinkIcon = 106;
inline constexpr int kFirstRegionIcon = 109; // 109..115, one per measuring region in radio order

namespace video {
inline constexpr int kExposureSlider = 1004, kBrightnessSlider = 1005, kContrastSlider = 1006,
                     kSharpnessSlider = 1007, kSaturationSlider = 1009, kBlueSlider = 1010, kRedSlider = 1011;
inline constexpr int kExposureEdit = 1012, kBrightnessEdit = 1013, kContrastEdit = 1014,
                     kSharpnessEdit = 1015, kSaturationEdit = 1017, kBlueEdit = 1018, kRedEdit = 1019;
inline constexpr int kExposureAuto = 1025, kBrightnessAuto = 1026, kContrastAuto = 1027,
                     kWhiteBalanceAuto = 1028;
inline constexpr int kOnePushWhiteBalance = 1020, kTestPattern = 1047, kTrigger = 1048, kPolarity = 1049,
                     kLinkBox = 1081, kPhysical = 1091, kBlueLabel = 1095, kRedLabel = 1096,
                     kTriggerModes = 1176;
inline constexpr int kLinkIconControl = 1093;
} // namespace video

namespace advanced {
inline constexpr int kDefectGroup = 1159, kDefectOff = 1051, kDefectMedian = 1052,
                     kDefectInterpolation = 1053, kDeviationLabel = 1160, kDeviationEdit = 1054,
                     kDeviationSlider = 1082, kDeviationSpin = 1083, kPhysicalUnits = 1092,
                     kFrameRateReduction = 1097;
} // namespace advanced

namespace shutter {
inline constexpr int kAutoExposure = 1084, kReferenceSlider = 1085, kReferenceSpin = 1086,
                     kReferenceEdit = 1087, kBacklightGroup = 1161;
inline constexpr int kFirstRegionRadio = 1057;       // 1057..1063
inline constexpr int kFirstRegionIconControl = 1162; // 1162..1168
inline constexpr int kFirstRegionLabel = 1169;       // 1169..1175
inline constexpr int kRegionCount = 7;
} // namespace shutter

} // namespace orvex
