// VARIANT: a tagged value as Automation passes it (arguments, results, enumerated items).
#pragma once

#include "platform/com/types.h"
#include "platform/com/unknown.h"

struct IDispatch;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_BYREF = 0x4000,
};

struct VARIANT {
    VARTYPE vt; // which member of the value is meant
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        ULONGLONG ullVal;
        LONG lVal;
        ULONG ulVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        void* byref;
        struct {
            void* pvRecord;
            void* pRecInfo;
        } brecVal; // the widest member: fixes the size at two pointers
    };
};
static_assert(sizeof(VARIANT) == 8 + 2 * sizeof(void*));
using VARIANTARG = VARIANT;

// Flags of VariantChangeType (none are needed by this stack; kept for the call's shape).
inline constexpr WORD VARIANT_NOVALUEPROP = 0x1;

void VariantInit(VARIANT* value);
// Frees what the value owns (system string, object reference) and empties it.
HRESULT VariantClear(VARIANT* value);
// Deep copy: a new system string, an added reference. The destination is cleared first.
HRESULT VariantCopy(VARIANT* destination, const VARIANT* source);
// Converts between the integer, floating, boolean, string and object kinds this stack passes.
// Numbers out of the target's range: DISP_E_OVERFLOW; unsupported pairs: DISP_E_TYPEMISMATCH.
// Destination and source may be the same.
HRESULT VariantChangeType(VARIANT* destination, const VARIANT* source, WORD flags, VARTYPE type);
