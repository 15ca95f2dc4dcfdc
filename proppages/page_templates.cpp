// The pages' dialog templates. Ids and texts are what the pages and their users rely on; the
// geometry (dialog units) is laid out for readability.
#include "proppages/page_resources.h"
#include "proppages/resource_ids.h"

#include "platform/win32/user32.h"

using namespace orvex;

namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// The page style lacks WS_VISIBLE, so the dialog stays hidden until Activate calls Show, and the
// measuring dialog in GetPageInfo never appears.
constexpr DWORD kPage = WS_CHILD;
constexpr DWORD kLabel = kChild | SS_LEFT;
constexpr DWORD kRightLabel = kChild | SS_RIGHT;
constexpr DWORD kGroup = kChild | BS_GROUPBOX;
constexpr DWORD kBox = kChild | WS_TABSTOP | BS_AUTOCHECKBOX;
// Auto radio buttons clear the others in their group; a group runs from an item with WS_GROUP up
// to the next item with WS_GROUP.
constexpr DWORD kRadio = kChild | WS_TABSTOP | BS_AUTORADIOBUTTON;
constexpr DWORD kButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;
// ES_NUMBER lets only digits be typed, so these edits hold unsigned whole numbers.
constexpr DWORD kNumber = kChild | WS_TABSTOP | WS_BORDER | ES_NUMBER | ES_AUTOHSCROLL;
// Without ES_NUMBER the edit accepts any characters; the exposure edit uses this style.
constexpr DWORD kText = kChild | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kReadOnly = kChild | WS_BORDER | ES_READONLY | ES_AUTOHSCROLL;
constexpr DWORD kSlider = kChild | WS_TABSTOP | TBS_HORZ;
// Without UDS_SETBUDDYINT or UDS_AUTOBUDDY the spin changes no edit by itself. UDS_ARROWKEYS lets
// the arrow keys click it while it has focus.
constexpr DWORD kSpin = kChild | UDS_ALIGNRIGHT | UDS_ARROWKEYS;
// A drop-down list takes no typed text. A combo box's template height is its height with the list
// open, which is why the trigger list is 60 units tall.
constexpr DWORD kList = kChild | WS_TABSTOP | CBS_DROPDOWNLIST;
// The item's last field names the icon shown, kLinkIcon or a region icon that PageIcons draws.
constexpr DWORD kIcon = kChild | SS_ICON;

// These are the system's predefined control classes. Trackbar and up-down are common controls,
// which the CDShowPropertyPage constructor registers through InitCommonControlsEx before any
// dialog is made.
constexpr const char16_t* kStatic = u"STATIC";
constexpr const char16_t* kButtonClass = u"BUTTON";
constexpr const char16_t* kEdit = u"EDIT";
constexpr const char16_t* kCombo = u"COMBOBOX";

// ---- Video Control ----
// Columns: label, slider, value, "Auto", "Physical". One row every 16 units.
constexpr short kLabelX = 6, kSliderX = 78, kValueX = 186, kAutoX = 234, kPhysicalX = 266;
// Each column ends before the next begins: 6+70 = 76 before 78, 78+104 = 182 before 186, 186+44 =
// 230 before 234, and 234+30 = 264 before 266. The Physical column ends at 318, inside the
// 326-wide page.
constexpr short kLabelW = 70, kSliderW = 104, kValueW = 44, kAutoW = 30, kPhysicalW = 52;
// Row(0) is 16, below the Physical heading at 4, and Row(10) is 176. Labels sit 2 units below
// their row so 8-unit text lines up with 12- to 14-unit controls.
constexpr short Row(int index) {
    return short(16 + 16 * index);
}

namespace v = video;
// Items with id -1 are text that is never addressed by id. The white-balance group box spans y 98
// to 158 and encloses everything from the blue row at Row(6) - 6 = 106 down to the one-push button
// ending at 154.
const DialogItemTemplate kVideoControlItems[] = {
    {kStatic, u"Physical", -1, kLabel, kPhysicalX, 4, kPhysicalW, 8},

    {kStatic, u"Exposure", -1, kLabel, kLabelX, Row(0) + 2, kLabelW, 8},
    {TRACKBAR_CLASSW, nullptr, v::kExposureSlider, kSlider, kSliderX, Row(0), kSliderW, 14},
    {kEdit, nullptr, v::kExposureEdit, kText, kValueX, Row(0), kValueW, 12},
    {kButtonClass, u"Auto", v::kExposureAuto, kBox, kAutoX, Row(0) + 1, kAutoW, 10},
    {kEdit, nullptr, v::kPhysical, kReadOnly, kPhysicalX, Row(0), kPhysicalW, 12},

    {kStatic, u"Contrast/Gain", -1, kLabel, kLabelX, Row(1) + 2, kLabelW, 8},
    {TRACKBAR_CLASSW, nullptr, v::kContrastSlider, kSlider, kSliderX, Row(1), kSliderW, 14},
    {kEdit, nullptr, v::kContrastEdit, kNumber, kValueX, Row(1), kValueW, 12},
    {kButtonClass, u"Auto", v::kContrastAuto, kBox, kAutoX, Row(1) + 1, kAutoW, 10},

    {kStatic, u"Brightness/Offset", -1, kLabel, kLabelX, Row(2) + 2, kLabelW, 8},
    {TRACKBAR_CLASSW, nullptr, v::kBrightnessSlider, kSlider, kSliderX, Row(2), kSliderW, 14},
    {kEdit, nullptr, v::kBrightnessEdit, kNumber, kValueX, Row(2), kValueW, 12},
    {kButtonClass, u"Auto", v::kBrightnessAuto, kBox, kAutoX, Row(2) + 1, kAutoW, 10},

    {kStatic, u"Sharpness", -1, kLabel, kLabelX, Row(3) + 2, kLabelW, 8},
    {TRACKBAR_CLASSW, nullptr, v::kSharpnessSlider, kSlider, kSliderX, Row(3), kSliderW, 14},
    {kEdit, nullptr, v::kSharpnessEdit, kNumber, kValueX, Row(3), kValueW, 12},

    {kStatic, u"Saturation", -1, kLabel, kLabelX, Row(4) + 2, kLabelW, 8},
    {TRACKBAR_CLASSW, nullptr, v::kSaturationSlider, kSlider, kSliderX, Row(4), kSliderW, 14},
    {kEdit, nullptr, v::kSaturationEdit, kNumber, kValueX, Row(4), kValueW, 12},

    {kButtonClass, u"White balance", -1, kGroup, kLabelX - 2, Row(5) + 2, 318, 60},
    {kStatic, u"U/B", v::kBlueLabel, kRightLabel, kLabelX, Row(6) - 4, kLabelW - 4, 8},
    {TRACKBAR_CLASSW, nullptr, v::kBlueSlider, kSlider, kSliderX, Row(6) - 6, kSliderW, 14},
    {kEdit, nullptr, v::kBlueEdit, kNumber, kValueX, Row(6) - 6, kValueW, 12},
    {kButtonClass, u"Auto", v::kWhiteBalanceAuto, kBox, kAutoX, Row(6) + 3, kAutoW, 10},
    {kStatic, nullptr, v::kLinkIconControl, kIcon, kPhysicalX, Row(6) + 1, 12, 12, kLinkIcon},
    {kButtonClass, u"Link", v::kLinkBox, kBox, kPhysicalX + 14, Row(6) + 3, 34, 10},
    {kStatic, u"V/R", v::kRedLabel, kRightLabel, kLabelX, Row(7) + 2, kLabelW - 4, 8},
    {TRACKBAR_CLASSW, nullptr, v::kRedSlider, kSlider, kSliderX, Row(7), kSliderW, 14},
    {kEdit, nullptr, v::kRedEdit, kNumber, kValueX, Row(7), kValueW, 12},
    {kButtonClass, u"One push white balance", v::kOnePushWhiteBalance, kButton, kSliderX, Row(8) - 4,
     kSliderW, 14},

    {kButtonClass, u"Test pattern", v::kTestPattern, kBox, kLabelX, Row(9) + 6, 70, 10},
    {kButtonClass, u"Trigger", v::kTrigger, kBox, kLabelX, Row(10) + 6, 60, 10},
    {kCombo, nullptr, v::kTriggerModes, kList, kSliderX, Row(10) + 4, 70, 60},
    {kButtonClass, u"Polarity", v::kPolarity, kBox, kValueX, Row(10) + 6, 60, 10},
};

// ---- Advanced Settings ----
namespace a = advanced;
// WS_GROUP on Off opens the radio group and WS_GROUP on the deviation label closes it, so the
// group holds only the three defect buttons. The edit (108..138), spin (138..148) and slider
// (152..230) share one row inside the group, which ends at 234.
const DialogItemTemplate kAdvancedSettingsItems[] = {
    {kButtonClass, u"Dead pixel compensation", a::kDefectGroup, kGroup, 6, 4, 228, 80},
    {kButtonClass, u"Off", a::kDefectOff, kRadio | WS_GROUP, 14, 18, 140, 10},
    {kButtonClass, u"Median filter", a::kDefectMedian, kRadio, 14, 30, 140, 10},
    {kButtonClass, u"Non-linear interpolation", a::kDefectInterpolation, kRadio, 14, 42, 140, 10},
    {kStatic, u"Max graylevel deviation:", a::kDeviationLabel, kLabel | WS_GROUP, 14, 62, 92, 8},
    {kEdit, nullptr, a::kDeviationEdit, kNumber, 108, 60, 30, 12},
    {UPDOWN_CLASSW, nullptr, a::kDeviationSpin, kSpin, 138, 60, 10, 12},
    {TRACKBAR_CLASSW, nullptr, a::kDeviationSlider, kSlider, 152, 59, 78, 14},

    {kButtonClass, u"DirectShow options", -1, kGroup, 6, 90, 228, 60},
    {kButtonClass, u"Physical units ( exposure )", a::kPhysicalUnits, kBox, 14, 104, 160, 10},
    {kStatic, u"(requires driver unload/reload)", -1, kLabel, 26, 116, 160, 8},
    {kButtonClass, u"Frame rate reduction", a::kFrameRateReduction, kBox, 14, 132, 160, 10},
};

// ---- Auto Exposure ----
namespace s = shutter;
// Rows are 15 units apart from 86: RegionRow(6) = 176, and its 12-unit icon ends at 188, inside
// the group box spanning 68 to 190.
constexpr short RegionRow(int index) {
    return short(86 + 15 * index);
}
// Each region row is an icon, a text-less radio and a separate label, all indexed i. Icon ids
// kFirstRegionIcon + i follow the order in which PageIcons draws the regions. All seven radios
// start disabled; WS_GROUP on the first starts their group, and no later item ends it.
const DialogItemTemplate kAutoShutterItems[] = {
    {kButtonClass, u"Automation settings", -1, kGroup, 6, 4, 228, 58},
    {kButtonClass, u"Auto exposure enabled", s::kAutoExposure, kBox, 14, 18, 150, 10},
    {kStatic, u"Reference value:", -1, kLabel, 14, 38, 64, 8},
    {TRACKBAR_CLASSW, nullptr, s::kReferenceSlider, kSlider, 78, 35, 96, 14},
    {kEdit, nullptr, s::kReferenceEdit, kNumber, 178, 36, 34, 12},
    {UPDOWN_CLASSW, nullptr, s::kReferenceSpin, kSpin, 212, 36, 10, 12},

    {kButtonClass, u"Backlight correction", s::kBacklightGroup, kGroup, 6, 68, 228, 122},
    {kStatic, nullptr, s::kFirstRegionIconControl + 0, kIcon, 16, RegionRow(0), 12, 12, kFirstRegionIcon + 0},
    {kButtonClass, nullptr, s::kFirstRegionRadio + 0, kRadio | WS_GROUP | WS_DISABLED, 34, RegionRow(0) + 1,
     10, 10},
    {kStatic, u"Off", s::kFirstRegionLabel + 0, kLabel, 48, RegionRow(0) + 2, 120, 8},
    {kStatic, nullptr, s::kFirstRegionIconControl + 1, kIcon, 16, RegionRow(1), 12, 12, kFirstRegionIcon + 1},
    {kButtonClass, nullptr, s::kFirstRegionRadio + 1, kRadio | WS_DISABLED, 34, RegionRow(1) + 1, 10, 10},
    {kStatic, u"Circle", s::kFirstRegionLabel + 1, kLabel, 48, RegionRow(1) + 2, 120, 8},
    {kStatic, nullptr, s::kFirstRegionIconControl + 2, kIcon, 16, RegionRow(2), 12, 12, kFirstRegionIcon + 2},
    {kButtonClass, nullptr, s::kFirstRegionRadio + 2, kRadio | WS_DISABLED, 34, RegionRow(2) + 1, 10, 10},
    {kStatic, u"Circle averaged", s::kFirstRegionLabel + 2, kLabel, 48, RegionRow(2) + 2, 120, 8},
    {kStatic, nullptr, s::kFirstRegionIconControl + 3, kIcon, 16, RegionRow(3), 12, 12, kFirstRegionIcon + 3},
    {kButtonClass, nullptr, s::kFirstRegionRadio + 3, kRadio | WS_DISABLED, 34, RegionRow(3) + 1, 10, 10},
    {kStatic, u"Head and shoulders", s::kFirstRegionLabel + 3, kLabel, 48, RegionRow(3) + 2, 120, 8},
    {kStatic, nullptr, s::kFirstRegionIconControl + 4, kIcon, 16, RegionRow(4), 12, 12, kFirstRegionIcon + 4},
    {kButtonClass, nullptr, s::kFirstRegionRadio + 4, kRadio | WS_DISABLED, 34, RegionRow(4) + 1, 10, 10},
    {kStatic, u"Top third", s::kFirstRegionLabel + 4, kLabel, 48, RegionRow(4) + 2, 120, 8},
    {kStatic, nullptr, s::kFirstRegionIconControl + 5, kIcon, 16, RegionRow(5), 12, 12, kFirstRegionIcon + 5},
    {kButtonClass, nullptr, s::kFirstRegionRadio + 5, kRadio | WS_DISABLED, 34, RegionRow(5) + 1, 10, 10},
    {kStatic, u"Middle third", s::kFirstRegionLabel + 5, kLabel, 48, RegionRow(5) + 2, 120, 8},
    {kStatic, nullptr, s::kFirstRegionIconControl + 6, kIcon, 16, RegionRow(6), 12, 12, kFirstRegionIcon + 6},
    {kButtonClass, nullptr, s::kFirstRegionRadio + 6, kRadio | WS_DISABLED, 34, RegionRow(6) + 1, 10, 10},
    {kStatic, u"Bottom third", s::kFirstRegionLabel + 6, kLabel, 48, RegionRow(6) + 2, 120, 8},
};

// Sizes are in dialog units. GetPageInfo reports the pixel size of a dialog made from these
// templates, falling back to 340 by 150 only when that dialog cannot be made.
const DialogTemplate kVideoControl{kPage, 326, 200, nullptr, kVideoControlItems};
const DialogTemplate kAdvancedSettings{kPage, 240, 156, nullptr, kAdvancedSettingsItems};
const DialogTemplate kAutoShutter{kPage, 240, 196, nullptr, kAutoShutterItems};

// Maps dialog ids to templates; a page creates its dialog from module_ using the templateId_ it
// was given.
const DialogResource kDialogs[] = {
    {kVideoControlDialog, &kVideoControl},
    {kAdvancedSettingsDialog, &kAdvancedSettings},
    {kAutoShutterDialog, &kAutoShutter},
};

// Page titles by id, stored in UTF-16, while LoadTitle reads titles as 8-bit text and widens them
// from UTF-8.
const StringResource kStrings[] = {
    {kVideoControlTitle, u"Video Control"},
    {kAdvancedSettingsTitle, u"Advanced Settings"},
    {kAutoShutterTitle, u"Auto Exposure"},
};

} // namespace

// The resources are built on the first call and kept for the program's life; a function-local
// static is initialized once even if several threads call. The icon span points into PageIcons'
// own static, so it never dangles.
const ModuleResources& PageResources() {
    static const ModuleResources resources{kDialogs, kStrings, PageIcons()};
    return resources;
}
