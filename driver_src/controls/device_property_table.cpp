/*
 * Keeps each device's own copy of the property sets and their item arrays, so items can be
 * switched on or off and given camera-specific ranges without touching the static sets. CopySet
 * records every item array in PropertyItemArrays, and FreeDevicePropertyItems frees them from
 * there. FindDeviceProperty is the lookup used by both EnableDeviceProperty and
 * BindDeviceProperty. Binding re-aims an item's Values at storage inside a FeatureRecord, so that
 * record must stay valid as long as the table is in use.
 */
#include "driver_src/controls/device_property_table.h"

#include <cstring>

#include "driver_src/device/growable_array.h"
#include "driver_src/device/pool_tags.h"

namespace {

NTSTATUS CopySet(DeviceExtension* device, const KSPROPERTY_SET& set) {
    // Room in both lists is made before the item array is allocated, so once the array exists both
    // appends cannot fail and the array is never left unrecorded.
    if (!MakeRoomForOne(device->PropertyItemArrays, device->PropertyItemArrayCount,
                        device->PropertyItemArrayCapacity, PagedPool, kTagItemArrayList) ||
        !MakeRoomForOne(device->PropertySets, device->PropertySetCount, device->PropertySetCapacity,
                        PagedPool, kTagPropertySets))
        return STATUS_INSUFFICIENT_RESOURCES;
    const size_t bytes = sizeof(KSPROPERTY_ITEM) * set.PropertiesCount;
    auto* items =
        static_cast<KSPROPERTY_ITEM*>(ExAllocatePoolWithTag(PagedPool, bytes ? bytes : 1, kTagPropertyItems));
    if (!items)
        return STATUS_INSUFFICIENT_RESOURCES;
    if (bytes)
        std::memcpy(items, set.PropertyItem, bytes);
    device->PropertyItemArrays[device->PropertyItemArrayCount++] = items;
    KSPROPERTY_SET& copy = device->PropertySets[device->PropertySetCount++];
    // The whole entry is copied, then only PropertyItem is re-pointed to the copy; the Set GUID
    // pointer and any other pointers still refer to the static set.
    copy = set;
    copy.PropertyItem = items;
    return STATUS_SUCCESS;
}

} // namespace

NTSTATUS BuildDevicePropertyTable(DeviceExtension* device, const KSPROPERTY_SET* sets, ULONG count) {
    for (ULONG i = 0; i < count; ++i) {
        // A failure returns at once. Sets copied so far stay in the table, and the caller must
        // free them.
        NTSTATUS status = CopySet(device, sets[i]);
        if (!NT_SUCCESS(status))
            return status;
    }
    return STATUS_SUCCESS;
}

KSPROPERTY_ITEM* FindDeviceProperty(DeviceExtension* device, const GUID& set, ULONG id) {
    for (ULONG s = 0; s < device->PropertySetCount; ++s) {
        const KSPROPERTY_SET& entry = device->PropertySets[s];
        // This is a linear search. The first matching set, then the first matching id within it,
        // wins when there are duplicates.
        if (!(*entry.Set == set))
            continue;
        // The item arrays of the table are the device's own copies.
        auto* items = const_cast<KSPROPERTY_ITEM*>(entry.PropertyItem);
        for (ULONG i = 0; i < entry.PropertiesCount; ++i)
            if (items[i].PropertyId == id)
                return &items[i];
    }
    return nullptr;
}

void EnableDeviceProperty(DeviceExtension* device, const GUID& set, ULONG id, bool enable) {
    if (KSPROPERTY_ITEM* item = FindDeviceProperty(device, set, id)) {
        item->GetSupported = enable ? TRUE : FALSE;
        item->SetSupported = enable ? TRUE : FALSE;
    }
}

void BindDeviceProperty(DeviceExtension* device, const GUID& set, ULONG id, FeatureRecord* record) {
    KSPROPERTY_ITEM* item = FindDeviceProperty(device, set, id);
    if (!item)
        return;
    const auto* values = static_cast<const KSPROPERTY_VALUES*>(item->Values);
    // Only values with at least two member lists are rebound. The code takes list 0 as a
    // KSPROPERTY_STEPPING_LONG range and list 1 as a LONG default. Any other item only has its set
    // and id recorded.
    if (values && values->MembersListCount > 1) {
        record->Values = *values;
        record->MembersList[0] = values->MembersList[0];
        record->MembersList[1] = values->MembersList[1];
        record->Stepping = *static_cast<const KSPROPERTY_STEPPING_LONG*>(values->MembersList[0].Members);
        record->DefaultValue = *static_cast<const LONG*>(values->MembersList[1].Members);
        // After the copy, the items still point at the static values that came over with the
        // memcpy. Re-aiming the member lists and Values into the record lets the camera's own
        // range and default be written there without changing the static data.
        record->MembersList[0].Members = &record->Stepping;
        record->MembersList[1].Members = &record->DefaultValue;
        record->Values.MembersList = record->MembersList;
        item->Values = &record->Values;
    }
    record->BoundSet = set;
    record->BoundId = id;
}

void FreeDevicePropertyItems(DeviceExtension* device) {
    for (ULONG i = 0; i < device->PropertyItemArrayCount; ++i)
        ExFreePoolWithTag(device->PropertyItemArrays[i], kTagPropertyItems);
    // The count is reset so that a repeated call frees nothing twice; the list of arrays itself is
    // freed by FreeDevicePropertyTable.
    device->PropertyItemArrayCount = 0;
}

void FreeDevicePropertyTable(DeviceExtension* device) {
    FreeArray(device->PropertySets, device->PropertySetCount, device->PropertySetCapacity, kTagPropertySets);
    FreeArray(device->PropertyItemArrays, device->PropertyItemArrayCount, device->PropertyItemArrayCapacity,
              kTagItemArrayList);
}
