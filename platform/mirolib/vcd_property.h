// The host's property interfaces: an item (one camera property) has elements, an element has
// interface objects of the six kinds. All are dispatch interfaces; slot numbers are noted.
#pragma once

#include "include/zeldcam/identifiers.h"
#include "platform/com/dispatch.h"

namespace Mirolib {

using zeldcam::ids::IID_IBSTRCollection;
using zeldcam::ids::IID_IVCDAbsoluteValueProperty;
using zeldcam::ids::IID_IVCDButtonProperty;
using zeldcam::ids::IID_IVCDHexPropertyInterface;
using zeldcam::ids::IID_IVCDMapStringsProperty;
using zeldcam::ids::IID_IVCDPropertyElement;
using zeldcam::ids::IID_IVCDPropertyElements;
using zeldcam::ids::IID_IVCDPropertyInterface;
using zeldcam::ids::IID_IVCDPropertyInterfaceHelper;
using zeldcam::ids::IID_IVCDPropertyItem;
using zeldcam::ids::IID_IVCDPropertySerializer;
using zeldcam::ids::IID_IVCDPropertyUIInfo;
using zeldcam::ids::IID_IVCDRangeProperty;
using zeldcam::ids::IID_IVCDSwitchProperty;

struct IVCDPropertyElements;
struct IVCDPropertyElement;
struct IVCDPropertyInterface;

struct IVCDPropertyItem : IDispatch {
    virtual HRESULT Name(BSTR* name) = 0;                          // 7
    virtual HRESULT Elements(IVCDPropertyElements** elements) = 0; // 8
    virtual HRESULT IdText(BSTR* text) = 0;                        // 9
    virtual HRESULT Id(GUID* id) = 0;                              // 10
    virtual HRESULT Update() = 0;                                  // 11
    virtual HRESULT Save(BSTR* text) = 0;                          // 12
    virtual HRESULT Load(BSTR text) = 0;                           // 13

protected:
    ~IVCDPropertyItem() = default;
};

struct IVCDPropertyElements : IDispatch {
    virtual HRESULT NewEnum(IUnknown** enumerator) = 0;                           // 7
    virtual HRESULT Item(LONG index, IVCDPropertyElement** element) = 0;          // 8
    virtual HRESULT Count(LONG* count) = 0;                                       // 9
    virtual HRESULT FindElement(BSTR text, IVCDPropertyElement** element) = 0;    // 10
    virtual HRESULT FindInterface(BSTR path, IVCDPropertyInterface** object) = 0; // 11

protected:
    ~IVCDPropertyElements() = default;
};

struct IVCDPropertyElement : IDispatch {
    virtual HRESULT NewEnum(IUnknown** enumerator) = 0;                           // 7
    virtual HRESULT Item(LONG index, IVCDPropertyInterface** object) = 0;         // 8
    virtual HRESULT Count(LONG* count) = 0;                                       // 9
    virtual HRESULT Name(BSTR* name) = 0;                                         // 10
    virtual HRESULT IdText(BSTR* text) = 0;                                       // 11
    virtual HRESULT Id(GUID* id) = 0;                                             // 12
    virtual HRESULT FindInterface(BSTR text, IVCDPropertyInterface** object) = 0; // 13
    virtual HRESULT Parent(IVCDPropertyItem** item) = 0;                          // 14
    virtual HRESULT Update() = 0;                                                 // 15

protected:
    ~IVCDPropertyElement() = default;
};

// Second face of an element: how the host's user interface should present it.
struct IVCDPropertyUIInfo : IUnknown {
    virtual HRESULT UIFlags(LONG* flags) = 0; // 3

protected:
    ~IVCDPropertyUIInfo() = default;
};

struct IBSTRCollection : IDispatch {
    virtual HRESULT NewEnum(IUnknown** enumerator) = 0;  // 7
    virtual HRESULT Item(LONG index, BSTR* text) = 0;    // 8
    virtual HRESULT Count(LONG* count) = 0;              // 9
    virtual HRESULT IndexOf(BSTR text, LONG* index) = 0; // 10

protected:
    ~IBSTRCollection() = default;
};

// Operations every interface object has; the kinds add theirs from slot 13 on.
struct IVCDPropertyInterface : IDispatch {
    virtual HRESULT IdText(BSTR* text) = 0;                    // 7
    virtual HRESULT Id(GUID* id) = 0;                          // 8
    virtual HRESULT Parent(IVCDPropertyElement** element) = 0; // 9
    virtual HRESULT Available(VARIANT_BOOL* available) = 0;    // 10
    virtual HRESULT ReadOnly(VARIANT_BOOL* readOnly) = 0;      // 11
    virtual HRESULT Update() = 0;                              // 12

protected:
    ~IVCDPropertyInterface() = default;
};

struct IVCDRangeProperty : IVCDPropertyInterface {
    virtual HRESULT Value(LONG* value) = 0;   // 13
    virtual HRESULT SetValue(LONG value) = 0; // 14
    virtual HRESULT Min(LONG* value) = 0;     // 15
    virtual HRESULT Max(LONG* value) = 0;     // 16
    virtual HRESULT Default(LONG* value) = 0; // 17
    virtual HRESULT Step(LONG* value) = 0;    // 18

protected:
    ~IVCDRangeProperty() = default;
};

struct IVCDSwitchProperty : IVCDPropertyInterface {
    virtual HRESULT Switch(VARIANT_BOOL* on) = 0;   // 13
    virtual HRESULT SetSwitch(VARIANT_BOOL on) = 0; // 14

protected:
    ~IVCDSwitchProperty() = default;
};

struct IVCDButtonProperty : IVCDPropertyInterface {
    virtual HRESULT Push() = 0; // 13

protected:
    ~IVCDButtonProperty() = default;
};

struct IVCDAbsoluteValueProperty : IVCDPropertyInterface {
    virtual HRESULT Value(double* value) = 0;   // 13
    virtual HRESULT SetValue(double value) = 0; // 14
    virtual HRESULT Min(double* value) = 0;     // 15
    virtual HRESULT Max(double* value) = 0;     // 16
    virtual HRESULT Default(double* value) = 0; // 17
    virtual HRESULT Unit(BSTR* unit) = 0;       // 18
    virtual HRESULT Scale(LONG* scale) = 0;     // 19

protected:
    ~IVCDAbsoluteValueProperty() = default;
};

// An integer value that selects one text of a list; slots 13-18 are those of a Range.
struct IVCDMapStringsProperty : IVCDRangeProperty {
    virtual HRESULT Strings(IBSTRCollection** strings) = 0; // 19
    virtual HRESULT String(BSTR* text) = 0;                 // 20
    virtual HRESULT SetString(BSTR text) = 0;               // 21

protected:
    ~IVCDMapStringsProperty() = default;
};

// A 64-bit value. Extra is a second 64-bit value the item data may offer with it (for example
// the mask of valid bits); the host shows it but never writes it.
struct IVCDHexPropertyInterface : IVCDPropertyInterface {
    virtual HRESULT Value(LONGLONG* value) = 0;   // 13
    virtual HRESULT SetValue(LONGLONG value) = 0; // 14
    virtual HRESULT Extra(LONGLONG* value) = 0;   // 15

protected:
    ~IVCDHexPropertyInterface() = default;
};

// Faces an interface object offers besides its kind (used within the library and by Save/Load).
struct IVCDPropertyInterfaceHelper : IUnknown {
    // The element that owns the object; not referenced. Null detaches it.
    virtual HRESULT SetElement(IVCDPropertyElement* element) = 0; // 3

protected:
    ~IVCDPropertyInterfaceHelper() = default;
};

struct IVCDPropertySerializer : IUnknown {
    // The value as text in task memory, owned by the caller.
    virtual HRESULT ToText(LPOLESTR* text) = 0;   // 3
    virtual HRESULT FromText(LPCOLESTR text) = 0; // 4

protected:
    ~IVCDPropertySerializer() = default;
};

} // namespace Mirolib
