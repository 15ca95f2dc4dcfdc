/*
 * Implements the Advanced Settings page. On opening, it reads the defect-pixel word, the
 * physical-units option and the frame-rate reduction option from the driver and sets the dialog to
 * match. Each later command writes the changed setting back. For drivers without extended
 * features, the defect-pixel controls and the frame-rate reduction box are destroyed at
 * initialisation, so their commands cannot arrive. The deviation edit, slider and spin are handed
 * to the base page together.
 */
#include "proppages/advanced_settings_page.h"

#include <new>

#include "proppages/resource_ids.h"

using namespace orvex::advanced;

namespace {

constexpr ULONG kPhysicalUnitsId = 103;
constexpr ULONG kFrameRateReductionId = 112;
constexpr ULONG kDefectPixelsId = 0x100001;

// The defect-pixel word: the mode in bits 0-1, the largest grey-level deviation from bit 8.
constexpr LONG kModeMask = 3;
constexpr LONG kModeOff = 0;
constexpr LONG kModeMedian = 1;
constexpr LONG kModeInterpolation = 2;
// Example: a word of 10242 (0x2802) is mode 2, interpolation, with a deviation of 40.
constexpr int kDeviationShift = 8;
constexpr LONG kDeviationMaximum = 255;

} // namespace

COrvexAdvancedSettings::COrvexAdvancedSettings(IUnknown* outer)
    : CNumberEditPage(outer, orvex::kAdvancedSettingsDialog, orvex::kAdvancedSettingsTitle,
                      {kDeviationEdit, kDeviationSlider, kDeviationSpin}) {}

void COrvexAdvancedSettings::EnableDeviation(const DialogControls& dialog, bool enabled) {
    for (int id : {kDeviationEdit, kDeviationSlider, kDeviationSpin})
        dialog.Enable(id, enabled);
}

void COrvexAdvancedSettings::OnInitDialog(const DialogControls& dialog) {
    if (!Control())
        return;
    const bool extended = HasExtendedFeatures(Properties());
    if (extended) {
        LONG word = 0;
        Control()->GetValue(kDefectPixelsId, &word);
        // All three radios are cleared and the deviation disabled first, so only the mode read
        // from the word ends up checked; a mode of 3 leaves none checked.
        for (int id : {kDefectOff, kDefectMedian, kDefectInterpolation})
            dialog.Check(id, false);
        EnableDeviation(dialog, false);
        switch (word & kModeMask) {
        case kModeOff:
            dialog.Check(kDefectOff, true);
            break;
        case kModeMedian:
            dialog.Check(kDefectMedian, true);
            break;
        case kModeInterpolation:
            dialog.Check(kDefectInterpolation, true);
            // Only interpolation mode puts the deviation in the edit and enables its controls.
            dialog.SetUnsigned(kDeviationEdit, ULONG(word >> kDeviationShift));
            EnableDeviation(dialog, true);
            break;
        default:
            break;
        }
        dialog.SetSliderRange(kDeviationSlider, 0, kDeviationMaximum);
        // The slider takes the word's deviation bits in every mode, so it holds the driver's
        // stored deviation even while disabled.
        dialog.SetSliderPosition(kDeviationSlider, word >> kDeviationShift);
        dialog.SetSpinBuddy(kDeviationSpin, kDeviationEdit);
    } else {
        for (int id : {kDefectGroup, kDefectOff, kDefectMedian, kDefectInterpolation, kDeviationLabel,
                       kDeviationEdit, kDeviationSlider, kDeviationSpin, kFrameRateReduction})
            dialog.Destroy(id);
    }
    // Physical units are read for every driver. Frame-rate reduction is read only for extended
    // drivers, because otherwise its box was destroyed above.
    LONG physicalUnits = 0;
    Control()->GetValue(kPhysicalUnitsId, &physicalUnits);
    dialog.Check(kPhysicalUnits, physicalUnits != 0);
    if (extended) {
        LONG reduction = 0;
        Control()->GetValue(kFrameRateReductionId, &reduction);
        dialog.Check(kFrameRateReduction, reduction != 0);
    }
}

void COrvexAdvancedSettings::OnCommand(const DialogControls& dialog, int id) {
    if (!Control())
        return;
    switch (id) {
    case kDefectOff:
    case kDefectMedian:
        // Off and median write the bare mode, so the word's deviation bits go to the driver as 0.
        Control()->SetValue(kDefectPixelsId, id == kDefectOff ? kModeOff : kModeMedian, 0);
        EnableDeviation(dialog, false);
        break;
    case kDefectInterpolation: {
        // The deviation the driver holds stays.
        LONG word = 0;
        Control()->GetValue(kDefectPixelsId, &word);
        dialog.SetUnsigned(kDeviationEdit, ULONG(word >> kDeviationShift));
        EnableDeviation(dialog, true);
        Control()->SetValue(kDefectPixelsId, (word & ~kModeMask) | kModeInterpolation, 0);
        break;
    }
    case kDeviationEdit: {
        // Text that is not a number reads as 0. Example: 40 is written as (40 << 8) + 2 = 10242,
        // which also selects interpolation mode.
        const ULONG deviation = dialog.GetUnsigned(kDeviationEdit);
        dialog.SetSliderPosition(kDeviationSlider, LONG(deviation));
        Control()->SetValue(kDefectPixelsId, LONG((deviation << kDeviationShift) + ULONG(kModeInterpolation)),
                            0);
        break;
    }
    case kPhysicalUnits:
        // The checkbox state is written as 1 or 0, with no flags.
        Control()->SetValue(kPhysicalUnitsId, dialog.IsChecked(kPhysicalUnits) ? 1 : 0, 0);
        break;
    case kFrameRateReduction:
        Control()->SetValue(kFrameRateReductionId, dialog.IsChecked(kFrameRateReduction) ? 1 : 0, 0);
        break;
    default:
        break;
    }
}
