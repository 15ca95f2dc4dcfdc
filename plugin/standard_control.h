// One item of a filter's standard typed interfaces (IAMCameraControl, IAMVideoProcAmp), as the
// items use it: its range, its value, and a new value set in whatever mode it is in now.
#pragma once

#include "core/tarnbase/item_data.h"
#include "plugin/unit_conversions.h"

namespace VCDAdapter {

// Minimum, maximum, stepping delta and default become Min, Max, Step and Default; the
// capability flags go to *caps when asked for.
template <class Face>
HRESULT ReadStandardRange(Face* face, long property, VCDAdapterHelper::RangeInfo* range,
                          long* caps = nullptr) {
    if (face == nullptr) {
        return E_NOINTERFACE;
    }
    long minimum = 0, maximum = 0, step = 0, defaultValue = 0, flags = 0;
    const HRESULT hr = face->GetRange(property, &minimum, &maximum, &step, &defaultValue, &flags);
    if (FAILED(hr)) {
        return hr;
    }
    if (range != nullptr) {
        *range = {SaturateToLong(double(minimum)), SaturateToLong(double(maximum)),
                  SaturateToLong(double(defaultValue)), SaturateToLong(double(step))};
    }
    if (caps != nullptr) {
        *caps = flags;
    }
    return hr;
}

template <class Face>
HRESULT ReadStandardValue(Face* face, long property, LONG* value, long* flags = nullptr) {
    if (face == nullptr) {
        return E_NOINTERFACE;
    }
    long read = 0, mode = 0;
    const HRESULT hr = face->Get(property, &read, &mode);
    if (FAILED(hr)) {
        return hr;
    }
    if (value != nullptr) {
        *value = SaturateToLong(double(read));
    }
    if (flags != nullptr) {
        *flags = mode;
    }
    return hr;
}

// Sets the value with the flags the item has now (0 when they cannot be read), so writing a
// value does not change the mode.
template <class Face> HRESULT WriteStandardValue(Face* face, long property, LONG value) {
    if (face == nullptr) {
        return E_NOINTERFACE;
    }
    long current = 0, flags = 0;
    if (FAILED(face->Get(property, &current, &flags))) {
        flags = 0;
    }
    return face->Set(property, value, flags);
}

} // namespace VCDAdapter
