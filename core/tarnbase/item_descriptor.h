// Static descriptions of items: an item's elements and, per element, its interface objects.
// Descriptors are read-only tables built at library start; an item is built from one plus an
// item data object per device.
#pragma once

#include <span>

#include "core/tarnbase/item_data.h"
#include "platform/mirolib/host_services.h"

namespace tarnbase {

using VCDAdapterHelper::DataId;

// Kind of an interface object, as stored in an InterfaceDescriptor.
enum InterfaceKind : int32_t {
    kSwitchKind = 0,
    kRangeKind = 1,
    kButtonKind = 2,
    kMapStringsKind = 3,
    kAbsoluteValueKind = 4,
    kHexKind = 5,
};

// Makes an interface object of the library's own for the item data (one reference for the
// caller), or null for none.
using CreateInterfaceFn = Mirolib::IVCDPropertyInterface* (*)(VCDAdapterHelper::CVCDItemDataBase* data,
                                                              DataId id);

struct InterfaceDescriptor {
    DataId dataId;            // handed to the item data to say which value is meant
    CreateInterfaceFn create; // null: made by kind
    int32_t kind;             // InterfaceKind
};

struct ElementDescriptor {
    GUID elementId;
    const char16_t* name;
    // The interfaces: an array and its count, or, with a null array, the one held in
    // `inlineInterface` (whatever the count says).
    const InterfaceDescriptor* interfaces;
    size_t interfaceCount;
    InterfaceDescriptor inlineInterface;
    int32_t uiFlags; // ElementUIFlags
};

struct ItemDescriptor;

// Makes the item data for a device (one reference for the caller), or null when the device
// gets no such item.
using CreateItemDataFn = VCDAdapterHelper::CVCDItemDataBase* (*)(IUnknown* deviceContext,
                                                                 const ItemDescriptor& descriptor);

struct ItemDescriptor {
    const char16_t* registrationName; // may be null
    int32_t rankOffset;               // added to the library's rank base
    GUID itemId;
    const char16_t* itemName;
    CreateItemDataFn createItemData; // may be null
    // The elements: an array and its count, or, with a null array and a non-zero count, the
    // one held in `inlineElement`.
    const ElementDescriptor* elements;
    size_t elementCount;
    ElementDescriptor inlineElement;
};

inline std::span<const ElementDescriptor> ElementsOf(const ItemDescriptor& item) {
    if (item.elements == nullptr) {
        return {&item.inlineElement, item.elementCount == 0 ? 0u : 1u};
    }
    return {item.elements, item.elementCount};
}

inline std::span<const InterfaceDescriptor> InterfacesOf(const ElementDescriptor& element) {
    if (element.interfaces == nullptr) {
        return {&element.inlineInterface, 1u};
    }
    return {element.interfaces, element.interfaceCount};
}

} // namespace tarnbase
