// VARIANT: a tagged value as Automation passes it (arguments, results, enumerated items).
#pragma once

#include "platform/com/types.h"
#include "platform/common/var_type.h"
#include "platform/com/unknown.h"

struct IDispatch;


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
