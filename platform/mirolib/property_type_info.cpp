/*
 * Builds dispatch type information for the host's property interfaces from constant member tables,
 * so IDispatch calls by name reach the matching vtable slots. MembersOf picks the tables for one
 * interface identifier. The item, elements, element and string collection each have their own
 * table, while every interface-object kind gets the shared common members followed by its own.
 * CreatePropertyTypeInfo hands the assembled list to CreateDispTypeInfo, and an identifier with no
 * members becomes E_NOINTERFACE.
 */
#include "platform/mirolib/property_type_info.h"

#include <vector>

#include "platform/com/disp_type_info.h"
#include "platform/mirolib/vcd_property.h"

namespace Mirolib {
namespace {

constexpr WORD kGet = DISPATCH_PROPERTYGET;
constexpr WORD kPut = DISPATCH_PROPERTYPUT;
constexpr WORD kMethod = DISPATCH_METHOD;

constexpr PARAMDATA kIndex[] = {{u"Index", VT_I4}};
constexpr PARAMDATA kText[] = {{u"Text", VT_BSTR}};
constexpr PARAMDATA kLongValue[] = {{u"Value", VT_I4}};
constexpr PARAMDATA kBoolValue[] = {{u"Value", VT_BOOL}};
constexpr PARAMDATA kDoubleValue[] = {{u"Value", VT_R8}};
constexpr PARAMDATA kHexValue[] = {{u"Value", VT_I8}};

// A member without input parameters.
constexpr METHODDATA Member(LPCOLESTR name, DISPID id, UINT slot, WORD kind, VARTYPE value) {
    // Every entry uses the stdcall convention. The slot is the vtable index listed beside the
    // method in vcd_property.h, so an entry that disagrees with that order calls the wrong method.
    return {name, nullptr, id, slot, CC_STDCALL, 0, kind, value};
}
// A member with one input parameter.
constexpr METHODDATA Member(LPCOLESTR name, const PARAMDATA* parameter, DISPID id, UINT slot, WORD kind,
                            VARTYPE value) {
    return {name, parameter, id, slot, CC_STDCALL, 1, kind, value};
}

// Dispatch ids: 1.. for the common operations, 20.. for those of a kind.
constexpr METHODDATA kItem[] = {
    Member(u"Name", 1, 7, kGet, VT_BSTR),     Member(u"Elements", 2, 8, kGet, VT_DISPATCH),
    Member(u"IdText", 3, 9, kGet, VT_BSTR),   Member(u"Update", 4, 11, kMethod, VT_EMPTY),
    Member(u"Save", 5, 12, kMethod, VT_BSTR), Member(u"Load", kText, 6, 13, kMethod, VT_EMPTY),
};

// Item answers DISPID_VALUE for both get and method calls, so a caller may write either
// elements(3) or elements.Item(3); _NewEnum uses DISPID_NEWENUM for enumeration.
constexpr METHODDATA kElements[] = {
    Member(u"_NewEnum", DISPID_NEWENUM, 7, kGet | kMethod, VT_UNKNOWN),
    Member(u"Item", kIndex, DISPID_VALUE, 8, kGet | kMethod, VT_DISPATCH),
    Member(u"Count", 1, 9, kGet, VT_I4),
    Member(u"FindElement", kText, 2, 10, kMethod, VT_DISPATCH),
    Member(u"FindInterface", kText, 3, 11, kMethod, VT_DISPATCH),
};

// Slot 12 (Id) has no entry, so it is reachable only through the vtable. The same holds for Id in
// the item and common tables.
constexpr METHODDATA kElement[] = {
    Member(u"_NewEnum", DISPID_NEWENUM, 7, kGet | kMethod, VT_UNKNOWN),
    Member(u"Item", kIndex, DISPID_VALUE, 8, kGet | kMethod, VT_DISPATCH),
    Member(u"Count", 1, 9, kGet, VT_I4),
    Member(u"Name", 2, 10, kGet, VT_BSTR),
    Member(u"IdText", 3, 11, kGet, VT_BSTR),
    Member(u"FindInterface", kText, 4, 13, kMethod, VT_DISPATCH),
    Member(u"Parent", 5, 14, kGet, VT_DISPATCH),
    Member(u"Update", 6, 15, kMethod, VT_EMPTY),
};

constexpr METHODDATA kStrings[] = {
    Member(u"_NewEnum", DISPID_NEWENUM, 7, kGet | kMethod, VT_UNKNOWN),
    Member(u"Item", kIndex, DISPID_VALUE, 8, kGet | kMethod, VT_BSTR),
    Member(u"Count", 1, 9, kGet, VT_I4),
    Member(u"IndexOf", kText, 2, 10, kMethod, VT_I4),
};

constexpr METHODDATA kInterfaceCommon[] = {
    Member(u"IdText", 1, 7, kGet, VT_BSTR),      Member(u"Parent", 2, 9, kGet, VT_DISPATCH),
    Member(u"Available", 3, 10, kGet, VT_BOOL),  Member(u"ReadOnly", 4, 11, kGet, VT_BOOL),
    Member(u"Update", 5, 12, kMethod, VT_EMPTY),
};

// A get and a put share dispatch id 20 but point at different slots, 13 and 14; the invoke flags
// decide which one is called.
constexpr METHODDATA kRange[] = {
    Member(u"Value", 20, 13, kGet, VT_I4),   Member(u"Value", kLongValue, 20, 14, kPut, VT_EMPTY),
    Member(u"Min", 21, 15, kGet, VT_I4),     Member(u"Max", 22, 16, kGet, VT_I4),
    Member(u"Default", 23, 17, kGet, VT_I4), Member(u"Step", 24, 18, kGet, VT_I4),
};

constexpr METHODDATA kSwitch[] = {
    Member(u"Switch", 20, 13, kGet, VT_BOOL),
    Member(u"Switch", kBoolValue, 20, 14, kPut, VT_EMPTY),
};

constexpr METHODDATA kButton[] = {
    Member(u"Push", 20, 13, kMethod, VT_EMPTY),
};

constexpr METHODDATA kAbsoluteValue[] = {
    Member(u"Value", 20, 13, kGet, VT_R8),   Member(u"Value", kDoubleValue, 20, 14, kPut, VT_EMPTY),
    Member(u"Min", 21, 15, kGet, VT_R8),     Member(u"Max", 22, 16, kGet, VT_R8),
    Member(u"Default", 23, 17, kGet, VT_R8), Member(u"Unit", 24, 18, kGet, VT_BSTR),
    Member(u"Scale", 25, 19, kGet, VT_I4),
};

// Ids 30 and 31 lie above the Range ids 20 to 24 that these members follow. Slots 19 to 21
// continue after Range's last slot, 18.
constexpr METHODDATA kMapStrings[] = {
    Member(u"Strings", 30, 19, kGet, VT_DISPATCH),
    Member(u"String", 31, 20, kGet, VT_BSTR),
    Member(u"String", kText, 31, 21, kPut, VT_EMPTY),
};

constexpr METHODDATA kHex[] = {
    Member(u"Value", 20, 13, kGet, VT_I8),
    Member(u"Value", kHexValue, 20, 14, kPut, VT_EMPTY),
    Member(u"Extra", 21, 15, kGet, VT_I8),
};

// The array size is deduced, so the tables need no separate count.
template <size_t N> void Append(std::vector<METHODDATA>& members, const METHODDATA (&part)[N]) {
    members.insert(members.end(), part, part + N);
}

std::vector<METHODDATA> MembersOf(REFIID iid) {
    std::vector<METHODDATA> members;
    if (iid == IID_IVCDPropertyItem) {
        Append(members, kItem);
    } else if (iid == IID_IVCDPropertyElements) {
        Append(members, kElements);
    } else if (iid == IID_IVCDPropertyElement) {
        Append(members, kElement);
    } else if (iid == IID_IBSTRCollection) {
        Append(members, kStrings);
    } else {
        // Each kind lists only its own members. IVCDPropertyInterface itself has none and gets the
        // common ones alone.
        const struct {
            const IID* iid;
            const METHODDATA* members;
            size_t count;
        } kinds[] = {
            {&IID_IVCDPropertyInterface, nullptr, 0},
            {&IID_IVCDRangeProperty, kRange, std::size(kRange)},
            {&IID_IVCDSwitchProperty, kSwitch, std::size(kSwitch)},
            {&IID_IVCDButtonProperty, kButton, std::size(kButton)},
            {&IID_IVCDAbsoluteValueProperty, kAbsoluteValue, std::size(kAbsoluteValue)},
            {&IID_IVCDMapStringsProperty, kRange, std::size(kRange)},
            {&IID_IVCDHexPropertyInterface, kHex, std::size(kHex)},
        };
        // For IID_IVCDMapStringsProperty the result is 5 common, 6 Range and 3 map-strings
        // members, 14 entries in all; IID_IVCDButtonProperty gives 5 plus 1.
        for (const auto& kind : kinds) {
            if (*kind.iid == iid) {
                Append(members, kInterfaceCommon);
                members.insert(members.end(), kind.members, kind.members + kind.count);
                if (iid == IID_IVCDMapStringsProperty) {
                    Append(members, kMapStrings);
                }
            }
        }
    }
    return members;
}

} // namespace

HRESULT CreatePropertyTypeInfo(REFIID iid, ITypeInfo** typeInfo) {
    if (typeInfo == nullptr) {
        return E_POINTER;
    }
    *typeInfo = nullptr;
    const std::vector<METHODDATA> members = MembersOf(iid);
    // An identifier matched by no branch leaves the list empty. The out pointer was cleared above,
    // so the caller sees null together with E_NOINTERFACE.
    if (members.empty()) {
        return E_NOINTERFACE;
    }
    // The description points into members, which stays alive until CreateDispTypeInfo returns.
    const INTERFACEDATA description{members.data(), static_cast<UINT>(members.size())};
    return CreateDispTypeInfo(&description, LOCALE_USER_DEFAULT, typeInfo);
}

} // namespace Mirolib
