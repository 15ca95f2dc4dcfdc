/*
 * PutSetting and GetSetting reach a camera's Settings subkey under its device hardware key, using
 * the kernel registry calls a driver makes, so a test can leave values for the driver or read what
 * it stored. PutSetting creates the subkey if it is missing; GetSetting only opens it and gives
 * nullopt when the key or value is absent or the query fails. Each call closes every handle it
 * opens.
 */
#include "tests/controls/controls_fixture.h"

#include <cstring>

namespace controls_test {
namespace {

// Opens (creating it if needed) the device's settings key with the calls a driver makes.
HANDLE OpenSettings(PDEVICE_OBJECT registryDevice, bool create) {
    HANDLE hardwareKey = nullptr;
    EXPECT_EQ(IoOpenDeviceRegistryKey(registryDevice, PLUGPLAY_REGKEY_DEVICE, KEY_ALL_ACCESS, &hardwareKey),
              STATUS_SUCCESS);
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, u"Settings");
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, hardwareKey,
                               nullptr);
    HANDLE settings = nullptr;
    NTSTATUS status = create ? ZwCreateKey(&settings, KEY_ALL_ACCESS, &attributes, 0, nullptr, 0, nullptr)
                             : ZwOpenKey(&settings, KEY_READ, &attributes);
    // The hardware key is closed whether or not the subkey opened; the caller closes the Settings
    // handle.
    ZwClose(hardwareKey);
    return NT_SUCCESS(status) ? settings : nullptr;
}

} // namespace

void ControlsTest::PutSetting(const std::u16string& name, const StoredValue& value, size_t camera) {
    HANDLE settings = OpenSettings(RegistryDevice(camera), true);
    ASSERT_NE(settings, nullptr);
    UNICODE_STRING valueName;
    RtlInitUnicodeString(&valueName, name.c_str());
    // Copied to give ZwSetValueKey a non-const data pointer.
    std::vector<UCHAR> data = value.data;
    EXPECT_EQ(ZwSetValueKey(settings, &valueName, 0, value.type, data.data(), ULONG(data.size())),
              STATUS_SUCCESS);
    ZwClose(settings);
}

std::optional<StoredValue> ControlsTest::GetSetting(const std::u16string& name, size_t camera) {
    HANDLE settings = OpenSettings(RegistryDevice(camera), false);
    if (!settings)
        return std::nullopt;
    UNICODE_STRING valueName;
    RtlInitUnicodeString(&valueName, name.c_str());
    // 256 bytes hold the header and the data; a longer value fails the query and reads as nullopt.
    std::vector<UCHAR> buffer(256);
    ULONG length = 0;
    NTSTATUS status = ZwQueryValueKey(settings, &valueName, KeyValuePartialInformation, buffer.data(),
                                      ULONG(buffer.size()), &length);
    ZwClose(settings);
    if (!NT_SUCCESS(status))
        return std::nullopt;
    KEY_VALUE_PARTIAL_INFORMATION header;
    // The header is copied out rather than cast, since the byte buffer need not be aligned for the
    // structure.
    std::memcpy(&header, buffer.data(), offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data));
    const UCHAR* data = buffer.data() + offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data);
    return StoredValue{header.Type, std::vector<UCHAR>(data, data + header.DataLength)};
}

} // namespace controls_test
