// CVCDPropertyElementImpl: one element of an item (e.g. "Value" or "Auto") with its interface
// objects in insertion order.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/tarnbase/dispatch_impl.h"
#include "core/tarnbase/enumerators.h"
#include "platform/mirolib/vcd_property.h"

namespace tarnbase {

class CVCDPropertyElementImpl final
    : public CDispatchObject<Mirolib::IVCDPropertyElement, Mirolib::IVCDPropertyUIInfo>,
      public IEnumSource {
public:
    // `item` is the owning item; not referenced (the item outlives its elements, and tells
    // them when it goes).
    CVCDPropertyElementImpl(const GUID& id, std::u16string name, LONG uiFlags,
                            Mirolib::IVCDPropertyItem* item);
    ~CVCDPropertyElementImpl() override;

    HRESULT NewEnum(IUnknown** enumerator) override;
    HRESULT Item(LONG index, Mirolib::IVCDPropertyInterface** object) override;
    HRESULT Count(LONG* count) override;
    HRESULT Name(BSTR* name) override;
    HRESULT IdText(BSTR* text) override;
    HRESULT Id(GUID* id) override;
    HRESULT FindInterface(BSTR text, Mirolib::IVCDPropertyInterface** object) override;
    HRESULT Parent(Mirolib::IVCDPropertyItem** item) override;
    HRESULT Update() override;
    HRESULT UIFlags(LONG* flags) override;

    // Takes a reference to the object, tells it its element, lists it and maps it under its
    // identifier unless an earlier object has that identifier.
    void AddInterface(Mirolib::IVCDPropertyInterface* object);
    // The item is going: the element becomes an orphan.
    void DetachFromItem() { item_ = nullptr; }

    const GUID& ElementId() const { return id_; }
    const std::u16string& ElementName() const { return name_; }
    // Empty text or the null identifier: the first object; registry-form identifier: the
    // object mapped under it; S_FALSE (null) when nothing matches or the text is no identifier.
    HRESULT FindInterfaceText(std::u16string_view text, Mirolib::IVCDPropertyInterface** object);

    LONG EnumCount() override { return static_cast<LONG>(interfaces_.size()); }
    HRESULT EnumItem(LONG position, VARIANT* item) override;
    IUnknown* EnumOwner() override { return static_cast<Mirolib::IVCDPropertyElement*>(this); }

private:
    void* FindFace(REFIID iid) override;

    Mirolib::IVCDPropertyItem* item_; // owner, not referenced; null once the item is gone
    const std::u16string name_;
    const GUID id_;
    std::vector<ComPtr<Mirolib::IVCDPropertyInterface>> interfaces_;       // insertion order
    std::vector<std::pair<GUID, Mirolib::IVCDPropertyInterface*>> byKind_; // first per identifier
    const LONG uiFlags_;
};

} // namespace tarnbase
