/*
 * Implements the Auto Exposure page. The automatic flag comes from the standard exposure control
 * and the reference level from the maker's set. With extended drivers, the measuring region comes
 * from a radio group. Opening reads all of these, and each command writes one back at once.
 * ShowAutomatic serves both initialisation and checkbox changes.
 */
#include "proppages/auto_shutter_page.h"

#include <new>

#include "proppages/resource_ids.h"

using namespace orvex::shutter;

namespace {

constexpr ULONG kRegionId = 105;
constexpr ULONG kReferenceId = 106;
constexpr ULONG kAutomatic = 1;

// The region each radio button stands for, in radio order ("Middle third" is 6, "Bottom third" 5).
constexpr LONG kRegionValues[kRegionCount] = {0, 1, 2, 3, 4, 6, 5};

// Radio ids are consecutive from kFirstRegionRadio; index 5 is the sixth radio and stands for
// region 6.
int RegionRadio(int index) {
    return kFirstRegionRadio + index;
}

} // namespace

COrvexAutoShutter::COrvexAutoShutter(IUnknown* outer)
    : CNumberEditPage(outer, orvex::kAutoShutterDialog, orvex::kAutoShutterTitle,
                      {kReferenceEdit, kReferenceSlider, kReferenceSpin}) {}

void COrvexAutoShutter::ShowAutomatic(const DialogControls& dialog, bool automatic, bool extended) {
    for (int id : {kReferenceSlider, kReferenceEdit, kReferenceSpin})
        dialog.Enable(id, automatic);
    if (!extended)
        return;
    // -1 matches no entry of the table. The region is read, and radios are checked, only while
    // automatic.
    LONG region = -1;
    if (automatic)
        Control()->GetValue(kRegionId, &region);
    for (int index = 0; index < kRegionCount; ++index) {
        dialog.Enable(RegionRadio(index), automatic);
        if (automatic)
            dialog.Check(RegionRadio(index), kRegionValues[index] == region);
    }
}

void COrvexAutoShutter::OnInitDialog(const DialogControls& dialog) {
    if (!Control())
        return;
    const bool extended = HasExtendedFeatures(Properties());
    LONG exposure = 0;
    ULONG flags = 0;
    Control()->GetExposure(&exposure, &flags);
    const bool automatic = flags & kAutomatic;
    dialog.Check(kAutoExposure, automatic);
    ShowAutomatic(dialog, automatic, extended);
    // ShowAutomatic returns before the radios for non-extended drivers, so they are disabled here
    // too; with automatic off, they are disabled again.
    if (!extended || !automatic) {
        if (!extended)
            dialog.Enable(kBacklightGroup, false);
        for (int index = 0; index < kRegionCount; ++index)
            dialog.Enable(RegionRadio(index), false);
    }

    LONG reference = 0, minimum = 0, maximum = 0;
    Control()->GetRange(kReferenceId, &reference, &minimum, &maximum);
    dialog.SetUnsigned(kReferenceEdit, ULONG(reference));
    dialog.SetSpinBuddy(kReferenceSpin, kReferenceEdit);
    dialog.SetSliderRange(kReferenceSlider, minimum, maximum);
    dialog.SetSliderPosition(kReferenceSlider, reference);

    // Non-extended drivers lose the whole region group: box, radios, icons and labels.
    if (!extended) {
        dialog.Destroy(kBacklightGroup);
        for (int index = 0; index < kRegionCount; ++index) {
            dialog.Destroy(RegionRadio(index));
            dialog.Destroy(kFirstRegionIconControl + index);
            dialog.Destroy(kFirstRegionLabel + index);
        }
    }
}

void COrvexAutoShutter::OnCommand(const DialogControls& dialog, int id) {
    if (!Control())
        return;
    // A radio's offset from the first radio indexes the value table, e.g. the sixth radio writes
    // 6.
    if (id >= kFirstRegionRadio && id < kFirstRegionRadio + kRegionCount) {
        Control()->SetValue(kRegionId, kRegionValues[id - kFirstRegionRadio], 0);
        return;
    }
    switch (id) {
    case kAutoExposure: {
        LONG exposure = 0;
        ULONG flags = 0;
        // The current exposure is read back and written unchanged, so toggling the box only
        // switches the automatic flag.
        Control()->GetExposure(&exposure, &flags);
        const bool automatic = dialog.IsChecked(kAutoExposure);
        Control()->SetExposure(exposure, automatic ? kAutomatic : 0);
        ShowAutomatic(dialog, automatic, HasExtendedFeatures(Properties()));
        break;
    }
    case kReferenceEdit:
        Control()->SetValue(kReferenceId, LONG(dialog.GetUnsigned(kReferenceEdit)), 0);
        break;
    default:
        break;
    }
}
