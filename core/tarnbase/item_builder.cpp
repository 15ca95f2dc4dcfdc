/*
 * Builds one device item from its static descriptor. It makes the item data, then, for each
 * element descriptor, the interface objects that element yields, and it drops elements that got
 * none. The item is handed to the target only when at least one element is left. An allocation
 * failure anywhere returns false instead of propagating.
 */
#include "core/tarnbase/item_builder.h"

#include <new>
#include <vector>

#include "core/tarnbase/interface_objects.h"
#include "core/tarnbase/property_item.h"

namespace tarnbase {

using namespace Mirolib;
using VCDAdapterHelper::CVCDItemDataBase;

namespace {

ComPtr<IVCDPropertyInterface> MakeInterface(const InterfaceDescriptor& descriptor, CVCDItemDataBase* data) {
    // A descriptor's own create function is used as it is, without the IsAvailable check, and is
    // called even when there is no item data.
    if (descriptor.create != nullptr) {
        return ComPtr<IVCDPropertyInterface>::Attach(descriptor.create(data, descriptor.dataId));
    }
    // Objects built by kind need item data that reports the value available; otherwise the
    // descriptor is skipped.
    if (data == nullptr || !data->IsAvailable(descriptor.dataId)) {
        return {};
    }
    return ComPtr<IVCDPropertyInterface>::Attach(
        CreateInterfaceObject(descriptor.kind, data, descriptor.dataId));
}

void AddElement(CVCDItemFromList& item, const ElementDescriptor& descriptor, CVCDItemDataBase* data) {
    std::vector<ComPtr<IVCDPropertyInterface>> objects;
    for (const InterfaceDescriptor& itf : InterfacesOf(descriptor)) {
        if (auto object = MakeInterface(itf, data)) {
            objects.push_back(std::move(object));
        }
    }
    // Objects are gathered before the element is made, so an element with none is never created or
    // added.
    if (objects.empty()) {
        return;
    }
    auto element = ComPtr<CVCDPropertyElementImpl>::Attach(
        new CVCDPropertyElementImpl(descriptor.elementId, descriptor.name ? descriptor.name : u"",
                                    descriptor.uiFlags, static_cast<IVCDPropertyItem*>(&item)));
    for (const auto& object : objects) {
        element->AddInterface(object.Get());
    }
    item.ElementList().Add(element.Get());
}

} // namespace

bool BuildItem(const ItemDescriptor& descriptor, IUnknown* deviceContext, IItemTarget* target) {
    if (target == nullptr) {
        return false;
    }
    try {
        ComPtr<CVCDItemDataBase> data;
        // Without a create function the item is built with no item data, so only interface
        // descriptors that carry their own create function can yield objects.
        if (descriptor.createItemData != nullptr) {
            data = ComPtr<CVCDItemDataBase>::Attach(descriptor.createItemData(deviceContext, descriptor));
            if (!data) {
                return false;
            }
        }
        auto item = ComPtr<CVCDItemFromList>::Attach(new CVCDItemFromList(descriptor, data.Get()));
        for (const ElementDescriptor& element : ElementsOf(descriptor)) {
            AddElement(*item.Get(), element, data.Get());
        }
        if (item->ElementList().EnumCount() == 0) {
            return false;
        }
        return SUCCEEDED(target->AddItem(item.Get()));
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace tarnbase
