// Automation interfaces: IDispatch (late-bound calls by name), ITypeInfo (the description that
// serves them) and IEnumVARIANT (enumeration of collections).
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

inline constexpr IID IID_IDispatch{
    0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_ITypeInfo{
    0x00020401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IEnumVARIANT{
    0x00020404, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_NULL = GUID_NULL;

// Invoke kinds (wFlags of Invoke and of a member description).
inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr DISPID DISPID_NEWENUM = -4;

inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;

// Arguments of one Invoke; rgvarg holds them in reverse order (last argument first).
struct DISPPARAMS {
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

// What a failed member reported; Invoke answers DISP_E_EXCEPTION and puts the member's result
// into scode.
struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

// Opaque records of the full type description; this stack describes members only through
// INTERFACEDATA (disp_type_info.h), so nothing reads or fills these.
struct TYPEATTR;
struct FUNCDESC;
struct VARDESC;
struct ITypeComp;
using HREFTYPE = DWORD;

struct ITypeInfo : IUnknown {
    virtual HRESULT GetTypeAttr(TYPEATTR** attributes) = 0;                             // 3
    virtual HRESULT GetTypeComp(ITypeComp** binder) = 0;                                // 4
    virtual HRESULT GetFuncDesc(UINT index, FUNCDESC** description) = 0;                // 5
    virtual HRESULT GetVarDesc(UINT index, VARDESC** description) = 0;                  // 6
    virtual HRESULT GetNames(MEMBERID id, BSTR* names, UINT capacity, UINT* count) = 0; // 7
    virtual HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* type) = 0;               // 8
    virtual HRESULT GetImplTypeFlags(UINT index, INT* flags) = 0;                       // 9
    virtual HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) = 0;      // 10
    virtual HRESULT Invoke(void* instance, MEMBERID id, WORD flags, DISPPARAMS* params, // 11
                           VARIANT* result, EXCEPINFO* exception, UINT* argumentError) = 0;

protected:
    ~ITypeInfo() = default;
};

struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(UINT* count) = 0;                                  // 3
    virtual HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** typeInfo) = 0;     // 4
    virtual HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, // 5
                                  DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, // 6
                           VARIANT* result, EXCEPINFO* exception, UINT* argumentError) = 0;

protected:
    ~IDispatch() = default;
};

struct IEnumVARIANT : IUnknown {
    virtual HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) = 0; // 3
    virtual HRESULT Skip(ULONG count) = 0;                                 // 4
    virtual HRESULT Reset() = 0;                                           // 5
    virtual HRESULT Clone(IEnumVARIANT** copy) = 0;                        // 6

protected:
    ~IEnumVARIANT() = default;
};
