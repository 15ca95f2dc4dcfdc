// The item data contract: the one object of an item that talks to the camera. Interface
// objects keep no values; each turns every operation into one call here with its data id.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "core/tarnbase/live_objects.h"
#include "platform/com/unknown.h"

namespace VCDAdapterHelper {

// Says which value of the item an operation means; chosen by the item's descriptors.
using DataId = uintptr_t;

struct RangeInfo {
    LONG Min;
    LONG Max;
    LONG Default;
    LONG Step;
};

struct AbsRangeInfo {
    double Min;
    double Max;
    double Default;
};

// Base of every item data object: answers only IID_IUnknown, counts as a live object, and
// gives the base answers (E_NOTIMPL for values it does not hold).
//
// The virtual operations are a binary contract with the interface objects, slot by slot, so the
// destructor is not virtual: a C++ virtual destructor takes two slots and would move every later
// operation. Slot 3 is DeleteThis instead, supplied by CVCDItemDataImpl.
class CVCDItemDataBase : public IUnknown {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override; // 0
    ULONG AddRef() override;                                    // 1
    ULONG Release() override;                                   // 2
    // Destroys the object (its deleting destructor); called by the last Release.
    virtual void DeleteThis() = 0; // 3

    virtual bool IsAvailable(DataId id) = 0; // 4
    virtual HRESULT Update(DataId id);
    // Whether the value may be changed now (false while it is under automatic control).
    virtual HRESULT IsEnabled(DataId id, bool* enabled);
    // Whether the value can never be changed.
    virtual HRESULT IsReadOnly(DataId id, bool* readOnly);
    virtual HRESULT GetSwitch(DataId id, bool* on);
    virtual HRESULT SetSwitch(DataId id, bool on);
    virtual HRESULT GetRange(DataId id, RangeInfo* range);
    virtual HRESULT GetValue(DataId id, LONG* value);
    virtual HRESULT SetValue(DataId id, LONG value);
    virtual HRESULT GetAbsRange(DataId id, AbsRangeInfo* range);
    virtual HRESULT GetAbsValue(DataId id, double* value);
    virtual HRESULT SetAbsValue(DataId id, double value);
    // Unit text as a new system string (owned by the caller) and the scale kind
    // (1: decibels, 2: seconds).
    virtual HRESULT GetUnit(DataId id, BSTR* unit, LONG* scale);
    virtual HRESULT Push(DataId id);
    virtual HRESULT GetStrings(DataId id, std::vector<std::u16string>* strings);
    virtual HRESULT GetHexExtra(DataId id, LONGLONG* extra);
    virtual HRESULT GetHexValue(DataId id, LONGLONG* value);
    virtual HRESULT SetHexValue(DataId id, LONGLONG value);
    // True when the item data writes and reads the value's text itself.
    virtual bool HasCustomText(DataId id);
    virtual HRESULT ToText(DataId id, std::u16string* text);
    virtual HRESULT FromText(DataId id, LPCOLESTR text);

protected:
    CVCDItemDataBase() = default;
    ~CVCDItemDataBase() = default;

private:
    std::atomic<ULONG> refs_{1};
    tarnbase::CLiveObject live_;
};

// What every concrete item data derives from: destroys it as its own class.
template <class Derived> class CVCDItemDataImpl : public CVCDItemDataBase {
public:
    void DeleteThis() final { delete static_cast<Derived*>(this); }

protected:
    CVCDItemDataImpl() = default;
    ~CVCDItemDataImpl() = default;
};

} // namespace VCDAdapterHelper
