#include "driver_src/controls/settings_persistence.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "driver_src/controls/feature_registers.h"
#include "driver_src/controls/feature_slots.h"
#include "driver_src/device/pool_tags.h"
#include "platform/registry/registry.h"

namespace {

constexpr WCHAR kSettingsKeyName[] = u"Settings";
constexpr WCHAR kTriggerModeName[] = u"TriggerMode";
constexpr WCHAR kAbsoluteSuffix[] = u"Abs";

// The information of a value with up to 12 data bytes: a longer value fails the query, a
// shorter one than a DWORD's four is still read.
constexpr ULONG kValueInformationBytes = 24;
constexpr ULONG kDwordBytes = sizeof(ULONG);

// Room for a feature's name followed by "Abs".
constexpr size_t kMaxNameChars = 64;

// `name` followed by "Abs", into `out`. False when it does not fit.
bool AbsoluteSettingName(const WCHAR* name, WCHAR (&out)[kMaxNameChars]) {
    size_t length = 0;
    for (; name[length] != 0; ++length) {
        if (length + std::size(kAbsoluteSuffix) >= kMaxNameChars)
            return false;
        out[length] = name[length];
    }
    std::memcpy(out + length, kAbsoluteSuffix, sizeof(kAbsoluteSuffix));
    return true;
}

// Opens "Settings" below the device's hardware key, creating it when asked to. The hardware key is
// closed again before returning.
NTSTATUS OpenSettingsKey(PDEVICE_OBJECT registryDevice, ACCESS_MASK access, bool create, HANDLE* settings) {
    HANDLE hardwareKey;
    NTSTATUS status = IoOpenDeviceRegistryKey(registryDevice, PLUGPLAY_REGKEY_DEVICE, access, &hardwareKey);
    if (!NT_SUCCESS(status))
        return status;
    UNICODE_STRING subkey;
    RtlInitUnicodeString(&subkey, kSettingsKeyName);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &subkey, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, hardwareKey,
                               nullptr);
    status = create ? ZwCreateKey(settings, access, &attributes, 0, nullptr, REG_OPTION_NON_VOLATILE, nullptr)
                    : ZwOpenKey(settings, access, &attributes);
    ZwClose(hardwareKey);
    return status;
}

// The DWORD in a value's information: at most four data bytes, little-endian, fewer filling the
// low bytes.
NTSTATUS DwordFromInformation(const KEY_VALUE_PARTIAL_INFORMATION* information, ULONG* value) {
    if (information->DataLength > kDwordBytes)
        return STATUS_BUFFER_TOO_SMALL;
    if (information->Type != REG_DWORD)
        return STATUS_INVALID_PARAMETER;
    const UCHAR* data =
        reinterpret_cast<const UCHAR*>(information) + offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data);
    ULONG dword = 0;
    for (ULONG i = 0; i < information->DataLength; ++i)
        dword |= ULONG(data[i]) << (8 * i);
    *value = dword;
    return STATUS_SUCCESS;
}

NTSTATUS QueryDword(HANDLE settings, UNICODE_STRING* name, ULONG* value) {
    auto* information = static_cast<KEY_VALUE_PARTIAL_INFORMATION*>(
        ExAllocatePoolWithTag(PagedPool, kValueInformationBytes, kTagSettingsBuffer));
    if (!information)
        return STATUS_INSUFFICIENT_RESOURCES;
    ULONG resultLength = 0;
    NTSTATUS status = ZwQueryValueKey(settings, name, KeyValuePartialInformation, information,
                                      kValueInformationBytes, &resultLength);
    if (NT_SUCCESS(status))
        status = DwordFromInformation(information, value);
    ExFreePoolWithTag(information, kTagSettingsBuffer);
    return status;
}

} // namespace

NTSTATUS ReadDwordSetting(PDEVICE_OBJECT registryDevice, const WCHAR* name, ULONG* value) {
    UNICODE_STRING valueName;
    RtlInitUnicodeString(&valueName, name);
    HANDLE settings;
    NTSTATUS status = OpenSettingsKey(registryDevice, KEY_READ, false, &settings);
    if (!NT_SUCCESS(status))
        return status;
    status = QueryDword(settings, &valueName, value);
    ZwClose(settings);
    return status;
}

NTSTATUS WriteDwordSetting(PDEVICE_OBJECT registryDevice, const WCHAR* name, ULONG value) {
    UNICODE_STRING valueName;
    RtlInitUnicodeString(&valueName, name);
    HANDLE settings;
    NTSTATUS status = OpenSettingsKey(registryDevice, KEY_ALL_ACCESS, true, &settings);
    if (!NT_SUCCESS(status))
        return status;
    status = ZwSetValueKey(settings, &valueName, 0, REG_DWORD, &value, kDwordBytes);
    ZwClose(settings);
    return status;
}

NTSTATUS ReadAbsoluteSetting(PDEVICE_OBJECT registryDevice, const WCHAR* name, float* value) {
    WCHAR absoluteName[kMaxNameChars];
    if (!AbsoluteSettingName(name, absoluteName))
        return STATUS_INVALID_PARAMETER;
    ULONG bits;
    NTSTATUS status = ReadDwordSetting(registryDevice, absoluteName, &bits);
    if (NT_SUCCESS(status))
        *value = std::bit_cast<float>(bits);
    return status;
}

NTSTATUS WriteAbsoluteSetting(PDEVICE_OBJECT registryDevice, const WCHAR* name, float value) {
    WCHAR absoluteName[kMaxNameChars];
    if (!AbsoluteSettingName(name, absoluteName))
        return STATUS_INVALID_PARAMETER;
    return WriteDwordSetting(registryDevice, absoluteName, std::bit_cast<ULONG>(value));
}

NTSTATUS SaveFeature(DeviceExtension* device, ULONG slot, const WCHAR* name) {
    if (slot >= kFeatureSlotCount)
        return STATUS_INVALID_PARAMETER;
    const FeatureRecord& record = device->Features[slot];
    if (!regs::HasBit(record.Inquiry, regs::inquiry::kPresent))
        return STATUS_NOT_SUPPORTED;
    // Losing the absolute value leaves the feature at the camera's value next time; the control
    // word is the setting that counts.
    if (UsesManualAbsoluteValue(record))
        WriteAbsoluteSetting(device->RegistryDeviceObject, name, record.AbsoluteLastWritten);
    return WriteDwordSetting(device->RegistryDeviceObject, name, record.Control);
}

void SaveAllSettings(DeviceExtension* device) {
    // A setting that cannot be stored is lost alone; the others are still worth storing.
    for (FeatureSlot slot : kFeatureSaveOrder)
        SaveFeature(device, slot, kFeatureSlots[slot].Name);
    WriteDwordSetting(device->RegistryDeviceObject, kTriggerModeName, device->TriggerModeWord);
}
