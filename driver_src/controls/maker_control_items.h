// Inside the maker's control set: the handlers of its items, one get and one set per id, and the
// record helpers they share. Passive level; locks as each item says.
#pragma once

#include "driver_src/controls/property_request.h"
#include "include/zeldcam/property_records.h"

namespace maker_control {

using ItemHandler = void (*)(PropertyRequest& request);

// The whole-range limits of the register pass-through records.
inline constexpr LONG kAnyRegisterValue = LONG(0xFFFFFFFF);

// A get answering a ControlRecord: the record when the buffer holds it, and Returned set to 48.
inline ControlRecord* ControlAnswer(PropertyRequest& request, NTSTATUS tooSmall = STATUS_BUFFER_TOO_SMALL) {
    ControlRecord* record = AnswerRecord<ControlRecord>(request, tooSmall);
    if (record) {
        request.Status = STATUS_SUCCESS;
        request.Returned = sizeof(ControlRecord);
    }
    return record;
}

// Register pass-through and the maker's control registers (maker_control_properties.cpp).
void GetRegisterOffset(PropertyRequest& request);
void SetRegisterOffset(PropertyRequest& request);
void GetRegisterValue(PropertyRequest& request);
void SetRegisterValue(PropertyRequest& request);
void GetAbsoluteBase(PropertyRequest& request);
void SetAbsoluteBase(PropertyRequest& request);
void GetAbsoluteValue(PropertyRequest& request);
void SetAbsoluteValue(PropertyRequest& request);
void SetWriteBlock(PropertyRequest& request);
void GetControlRegister122(PropertyRequest& request);
void SetControlRegister122(PropertyRequest& request);
void GetControlRegister123(PropertyRequest& request);
void SetControlRegister123(PropertyRequest& request);

// Features in register units and physical units (feature_properties.cpp).
void GetAutoExposureReference(PropertyRequest& request);
void SetAutoExposureReference(PropertyRequest& request);
void GetExposureKeyRecord(PropertyRequest& request);
void SetExposureKeyRecord(PropertyRequest& request);
void GetShutterRegister(PropertyRequest& request);
void SetShutterRegister(PropertyRequest& request);
void GetShutterSeconds(PropertyRequest& request);
void SetShutterSeconds(PropertyRequest& request);
void GetTriggerDelayMicroseconds(PropertyRequest& request);
void SetTriggerDelayMicroseconds(PropertyRequest& request);
void GetGainHundredths(PropertyRequest& request);
void SetGainHundredths(PropertyRequest& request);
void GetExposureAutoMaxSeconds(PropertyRequest& request);
void SetExposureAutoMaxSeconds(PropertyRequest& request);
void GetExposureAutoMaxAutomatic(PropertyRequest& request);
void SetExposureAutoMaxAutomatic(PropertyRequest& request);
void GetOnePushFocus(PropertyRequest& request);
void SetOnePushFocus(PropertyRequest& request);

// White balance components and one-push (white_balance_properties.cpp).
void GetWhiteBalance(PropertyRequest& request);
void SetWhiteBalance(PropertyRequest& request);

// Trigger mode and the software trigger (trigger_properties.cpp).
void GetTrigger(PropertyRequest& request);
void SetTrigger(PropertyRequest& request);
void GetSoftwareTrigger(PropertyRequest& request);
void SetSoftwareTrigger(PropertyRequest& request);

// The camera's automatic functions (auto_function_properties.cpp).
void GetAutoFunctions(PropertyRequest& request);
void SetAutoFunctions(PropertyRequest& request);

// Format_7 image placement and binning (image_placement_properties.cpp).
void GetImagePlacement(PropertyRequest& request);
void SetImagePlacement(PropertyRequest& request);
void GetBinning(PropertyRequest& request);
void SetBinning(PropertyRequest& request);

} // namespace maker_control
