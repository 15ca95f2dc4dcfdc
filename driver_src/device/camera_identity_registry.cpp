/*
 * Copies the vendor and model names into the device's hardware key as REG_SZ values, widening each
 * byte to one UTF-16 unit.
 */
#include "driver_src/device/camera_identity.h"
#include "platform/registry/registry.h"

namespace {

// Room for a name in UTF-16, terminator included: a longer name is not written.
constexpr ULONG kRegistryNameCharacters = 32;

void WriteName(HANDLE key, const WCHAR* valueName, const CountedString& name) {
    // An empty name, or one whose Count (terminator included) exceeds 32, is skipped. The value
    // written is Count units long, so "Cam" with Count 4 stores 8 bytes.
    if (name.Count == 0 || name.Count > kRegistryNameCharacters || name.Buffer[0] == '\0')
        return;
    WCHAR text[kRegistryNameCharacters];
    for (ULONG i = 0; i < name.Count; ++i)
        text[i] = WCHAR(UCHAR(name.Buffer[i]));
    UNICODE_STRING value;
    RtlInitUnicodeString(&value, valueName);
    ZwSetValueKey(key, &value, 0, REG_SZ, text, name.Count * sizeof(WCHAR));
}

} // namespace

void WriteIdentityToRegistry(DeviceExtension* device) {
    HANDLE key;
    if (!NT_SUCCESS(IoOpenDeviceRegistryKey(device->RegistryDeviceObject, PLUGPLAY_REGKEY_DEVICE,
                                            KEY_ALL_ACCESS, &key)))
        return;
    WriteName(key, u"VendorName", device->VendorName);
    WriteName(key, u"ModelName", device->ModelName);
    ZwClose(key);
}
