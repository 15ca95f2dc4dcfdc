// Enumerators (IEnumVARIANT) over the library's collections: the element collection, an
// element's interface objects and a string collection.
#pragma once

#include "core/tarnbase/live_objects.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"

namespace tarnbase {

// What an enumerator walks: a 1-based list owned by a reference-counted object.
class IEnumSource {
public:
    virtual LONG EnumCount() = 0;
    // The entry at the 1-based position as a new value (object reference or string copy).
    virtual HRESULT EnumItem(LONG position, VARIANT* item) = 0;
    // The object the enumerator keeps alive while it walks the list.
    virtual IUnknown* EnumOwner() = 0;

protected:
    ~IEnumSource() = default;
};

// A cursor (1-based) over one source; the owner of the source is held for the enumerator's
// life. Elements and interface objects come out as VT_DISPATCH, strings as VT_BSTR, as the
// source delivers them.
class CEnumHelperBase final : public ComObject<IEnumVARIANT> {
public:
    // A new enumerator at the first entry, as IUnknown (one reference for the caller).
    static HRESULT Create(IEnumSource* source, IUnknown** enumerator);

    HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) override;
    HRESULT Skip(ULONG count) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumVARIANT** copy) override;

private:
    CEnumHelperBase(IEnumSource* source, uint64_t cursor);
    void* FindFace(REFIID iid) override;

    ComPtr<IUnknown> owner_;
    IEnumSource* const source_;
    uint64_t cursor_; // 1-based; count + 1 once past the end
    CLiveObject live_;
};

using CEnumIDispatch = CEnumHelperBase;
using CEnumBSTR = CEnumHelperBase;

} // namespace tarnbase
