/*
 * Implements the VARIANT lifetime and conversion calls: VariantClear frees the system string or
 * object reference a value owns, VariantCopy duplicates that ownership, and VariantChangeType
 * builds its result in a local value that replaces the destination only on success. Number
 * conversions widen the source through IntegerOf or FloatOf, then StoreInteger checks the result
 * against the target kind's range.
 */
#include "platform/com/variant.h"

#include <cmath>
#include <limits>
#include <optional>

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"

namespace {

bool IsObjectType(VARTYPE type) {
    return type == VT_UNKNOWN || type == VT_DISPATCH;
}

// Integer and boolean values as one wide integer; nothing for non-integer kinds.
std::optional<LONGLONG> IntegerOf(const VARIANT& v) {
    // VT_BOOL reads iVal, so VARIANT_TRUE comes out as -1. VT_I1 reinterprets bVal, so a stored
    // 0xFF gives -1. VT_UI2 reinterprets iVal, so -1 gives 65535.
    switch (v.vt) {
    case VT_I1:
        return static_cast<int8_t>(v.bVal);
    case VT_UI1:
        return v.bVal;
    case VT_I2:
    case VT_BOOL:
        return v.iVal;
    case VT_UI2:
        return static_cast<USHORT>(v.iVal);
    case VT_I4:
    case VT_INT:
    case VT_ERROR:
        return v.lVal;
    case VT_UI4:
    case VT_UINT:
        return v.ulVal;
    case VT_I8:
        return v.llVal;
    default:
        return std::nullopt;
    }
}

std::optional<double> FloatOf(const VARIANT& v) {
    if (v.vt == VT_R8) {
        return v.dblVal;
    }
    if (v.vt == VT_R4) {
        return v.fltVal;
    }
    return std::nullopt;
}

// The comparison is done in LONGLONG; for ULONG, -1 falls below the minimum 0 and 4294967296 above
// the maximum, so both are refused.
template <class T> bool InRange(LONGLONG value) {
    return value >= std::numeric_limits<T>::min() && value <= std::numeric_limits<T>::max();
}

// Stores an integer into an integer kind; false when it does not fit.
bool StoreInteger(VARIANT* out, LONGLONG value, VARTYPE type) {
    switch (type) {
    case VT_I2:
        if (!InRange<SHORT>(value)) {
            return false;
        }
        out->iVal = static_cast<SHORT>(value);
        break;
    case VT_I4:
    case VT_INT:
        if (!InRange<LONG>(value)) {
            return false;
        }
        out->lVal = static_cast<LONG>(value);
        break;
    case VT_UI4:
    case VT_UINT:
        if (!InRange<ULONG>(value)) {
            return false;
        }
        out->ulVal = static_cast<ULONG>(value);
        break;
    case VT_I8:
        out->llVal = value;
        break;
    // Target kinds not listed here give false, which ConvertNumber reports as DISP_E_OVERFLOW.
    default:
        return false;
    }
    out->vt = type;
    return true;
}

HRESULT ConvertNumber(VARIANT* out, const VARIANT& in, VARTYPE type) {
    const auto integer = IntegerOf(in);
    const auto floating = FloatOf(in);
    if (!integer && !floating) {
        return DISP_E_TYPEMISMATCH;
    }
    if (type == VT_BOOL) {
        // Any nonzero number, including -0.5 or NaN, becomes VARIANT_TRUE.
        const bool on = integer ? *integer != 0 : *floating != 0.0;
        out->vt = VT_BOOL;
        out->boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    if (type == VT_R8 || type == VT_R4) {
        const double value = integer ? static_cast<double>(*integer) : *floating;
        out->vt = type;
        if (type == VT_R8) {
            out->dblVal = value;
        } else {
            out->fltVal = static_cast<float>(value);
        }
        return S_OK;
    }
    LONGLONG value = 0;
    if (integer) {
        value = *integer;
    } else {
        // Automation rounds to the nearest integer, halves to even; the range check happens
        // in double so that NaN and huge values are refused rather than converted.
        const double rounded = std::nearbyint(*floating);
        if (!(rounded >= -9.2233720368547758e18 && rounded < 9.2233720368547758e18)) {
            return DISP_E_OVERFLOW;
        }
        value = static_cast<LONGLONG>(rounded);
    }
    // Example: 70000.4 as VT_I2 rounds to 70000 and passes the LONGLONG check, then fails
    // InRange<SHORT> and gives DISP_E_OVERFLOW; 2.5 as VT_I4 stores 2.
    return StoreInteger(out, value, type) ? S_OK : DISP_E_OVERFLOW;
}

} // namespace

void VariantInit(VARIANT* value) {
    value->vt = VT_EMPTY;
    // Zeroing brecVal, the widest member, clears the whole union, so any pointer member read after
    // this is null.
    value->wReserved1 = value->wReserved2 = value->wReserved3 = 0;
    value->brecVal = {nullptr, nullptr};
}

HRESULT VariantClear(VARIANT* value) {
    if (value == nullptr) {
        return E_INVALIDARG;
    }
    if (value->vt == VT_BSTR) {
        SysFreeString(value->bstrVal);
    } else if (IsObjectType(value->vt) && value->punkVal != nullptr) {
        value->punkVal->Release();
    }
    VariantInit(value);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* destination, const VARIANT* source) {
    if (destination == nullptr || source == nullptr) {
        return E_INVALIDARG;
    }
    if (destination == source) {
        return S_OK;
    }
    // The copy is finished before the destination is cleared, so an allocation failure leaves the
    // destination as it was; the string is copied by its length, which keeps embedded zeros.
    VARIANT copy = *source;
    if (source->vt == VT_BSTR && source->bstrVal != nullptr) {
        copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
        if (copy.bstrVal == nullptr) {
            return E_OUTOFMEMORY;
        }
    } else if (IsObjectType(source->vt) && source->punkVal != nullptr) {
        // The copy shares the source's object pointer, so it takes a reference of its own.
        source->punkVal->AddRef();
    }
    VariantClear(destination);
    *destination = copy;
    return S_OK;
}

HRESULT VariantChangeType(VARIANT* destination, const VARIANT* source, WORD /*flags*/, VARTYPE type) {
    if (destination == nullptr || source == nullptr) {
        return E_INVALIDARG;
    }
    // Equal kinds, strings and objects included, go the deep-copy path; the flags are not used.
    if (source->vt == type) {
        return VariantCopy(destination, source);
    }
    VARIANT converted;
    VariantInit(&converted);
    HRESULT hr = DISP_E_TYPEMISMATCH;
    if (IsObjectType(type) && IsObjectType(source->vt)) {
        const IID& iid = type == VT_DISPATCH ? IID_IDispatch : IID_IUnknown;
        converted.vt = type;
        // A null source object gives a null object of the target kind, because converted's pointer
        // is still zero from VariantInit; on success the reference QueryInterface took belongs to
        // converted.
        hr = source->punkVal == nullptr ? S_OK : source->punkVal->QueryInterface(iid, &converted.byref);
        if (FAILED(hr)) {
            return DISP_E_TYPEMISMATCH;
        }
    } else if (type != VT_BSTR && source->vt != VT_BSTR && !IsObjectType(type) && !IsObjectType(source->vt)) {
        hr = ConvertNumber(&converted, *source, type);
        if (FAILED(hr)) {
            return hr;
        }
    } else {
        return DISP_E_TYPEMISMATCH;
    }
    // The source has been fully read by now, so clearing the destination is harmless when both are
    // the same value.
    VariantClear(destination);
    *destination = converted;
    return S_OK;
}
