// Type information built from a member table, and the late-bound calls that use it: this is
// how a host describes an interface so that IDispatch can reach its vtable slots by name.
#pragma once

#include "platform/com/dispatch.h"

enum CALLCONV : int { CC_CDECL = 1, CC_STDCALL = 4 };

// One input parameter of a member.
struct PARAMDATA {
    LPCOLESTR szName;
    VARTYPE vt;
};

// One member. Members of this stack's interfaces return an HRESULT; `vtReturn` is the type of
// the trailing out parameter that carries the member's value (VT_EMPTY when there is none),
// `iMeth` its vtable slot and `wFlags` the invoke kind (method, property get or put).
struct METHODDATA {
    LPCOLESTR szName;
    const PARAMDATA* ppdata;
    DISPID dispid;
    UINT iMeth;
    CALLCONV cc;
    UINT cArgs;
    WORD wFlags;
    VARTYPE vtReturn;
};

struct INTERFACEDATA {
    const METHODDATA* pmethdata;
    UINT cMembers;
};

// Type information over a copy of the table (the table need not outlive the call).
HRESULT CreateDispTypeInfo(const INTERFACEDATA* description, LCID locale, ITypeInfo** typeInfo);

HRESULT DispGetIDsOfNames(ITypeInfo* typeInfo, LPOLESTR* names, UINT count, DISPID* ids);
HRESULT DispInvoke(void* instance, ITypeInfo* typeInfo, DISPID id, WORD flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* exception, UINT* argumentError);

// Calls the virtual function at byte offset `vtableOffset` of the object's vtable with the given
// arguments. Integer-like values (integers, booleans, strings, objects, pointers) and VT_R8 are
// supported, at most four of the former and two of the latter; the function returns HRESULT.
HRESULT DispCallFunc(void* instance, size_t vtableOffset, CALLCONV convention, VARTYPE returnType, UINT count,
                     const VARTYPE* types, VARIANTARG** arguments, VARIANT* result);
