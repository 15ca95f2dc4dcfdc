// CBSTRCollection: a list of texts offered to the host (the texts of a MapStrings value).
#pragma once

#include <string>
#include <vector>

#include "core/tarnbase/dispatch_impl.h"
#include "core/tarnbase/enumerators.h"
#include "platform/mirolib/vcd_property.h"

namespace tarnbase {

class CBSTRCollection final : public CDispatchObject<Mirolib::IBSTRCollection>, public IEnumSource {
public:
    CBSTRCollection() : CDispatchObject(Mirolib::IID_IBSTRCollection) {}

    HRESULT NewEnum(IUnknown** enumerator) override;
    HRESULT Item(LONG index, BSTR* text) override;
    HRESULT Count(LONG* count) override;
    HRESULT IndexOf(BSTR text, LONG* index) override;

    void Append(std::u16string text) { strings_.push_back(std::move(text)); }
    void Clear() { strings_.clear(); }
    bool Empty() const { return strings_.empty(); }
    // The 1-based position of the first entry equal to the text, 0 when there is none.
    LONG Find(std::u16string_view text) const;
    const std::u16string* At(LONG index) const; // 1-based; null outside the list

    LONG EnumCount() override { return static_cast<LONG>(strings_.size()); }
    HRESULT EnumItem(LONG position, VARIANT* item) override;
    IUnknown* EnumOwner() override { return static_cast<Mirolib::IBSTRCollection*>(this); }

private:
    void* FindFace(REFIID iid) override;
    std::vector<std::u16string> strings_; // in insertion order
};

} // namespace tarnbase
