// The registry: keys and values through the kernel's calls, access rights, each device's own key,
// durability across closes, processes and a killed writer, refused store files, injected failures,
// and key handles that all go back to pool.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/registry/device_keys.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"

namespace {

namespace fs = std::filesystem;

// Two device identifiers. DeviceInstancePath turns each into its key path, and the test below
// expects kCameraA to become Enum\1394\000A47110B2C0042.
constexpr uint64_t kCameraA = 0x000A47110B2C0042;
constexpr uint64_t kCameraB = 0x000A47110B2C0077;

// RtlInitUnicodeString sets Length to the text's bytes without the terminator and MaximumLength to
// the bytes with it. The result points into `text`, which must outlive it.
UNICODE_STRING Text(const char16_t* text) {
    UNICODE_STRING string;
    RtlInitUnicodeString(&string, text);
    return string;
}

// The const_cast is needed because ZwSetValueKey takes non-const data; the title index is always 0
// here.
NTSTATUS SetValue(HANDLE key, const char16_t* name, ULONG type, const void* data, ULONG size) {
    UNICODE_STRING text = Text(name);
    return ZwSetValueKey(key, &text, 0, type, const_cast<void*>(data), size);
}

// `value` is a local whose address stays valid for the call, and its 4 bytes are stored as a
// REG_DWORD.
NTSTATUS SetDword(HANDLE key, const char16_t* name, ULONG value) {
    return SetValue(key, name, REG_DWORD, &value, sizeof(value));
}

// A value as ZwQueryValueKey answers it with room to spare.
struct Queried {
    // Starting as STATUS_UNSUCCESSFUL means an answer counts as success only when the query set
    // it.
    NTSTATUS status = STATUS_UNSUCCESSFUL;
    ULONG type = 0;
    std::vector<uint8_t> data;
};

// A 512-byte buffer fits every value these tests query. When the query fails, type stays 0 and
// data stays empty.
Queried Query(HANDLE key, const char16_t* name) {
    UNICODE_STRING text = Text(name);
    std::vector<uint8_t> buffer(512);
    ULONG resultLength = 0;
    Queried answer;
    answer.status = ZwQueryValueKey(key, &text, KeyValuePartialInformation, buffer.data(),
                                    ULONG(buffer.size()), &resultLength);
    if (NT_SUCCESS(answer.status)) {
        // The partial information layout is TitleIndex, Type and DataLength, followed by the data.
        // Exactly DataLength bytes are copied out.
        const auto* information = reinterpret_cast<const KEY_VALUE_PARTIAL_INFORMATION*>(buffer.data());
        answer.type = information->Type;
        answer.data.assign(information->Data, information->Data + information->DataLength);
    }
    return answer;
}

// Answers nullopt for a missing value, for one of another type, and for a REG_DWORD whose stored
// length is not 4 bytes. Comparing the result with a number then fails instead of reading bytes
// that are not there.
std::optional<ULONG> Dword(HANDLE key, const char16_t* name) {
    Queried answer = Query(key, name);
    if (!NT_SUCCESS(answer.status) || answer.type != REG_DWORD || answer.data.size() != sizeof(ULONG))
        return std::nullopt;
    ULONG value;
    std::memcpy(&value, answer.data.data(), sizeof(value));
    return value;
}

// ZwOpenKey, or ZwCreateKey when `disposition` is given.
NTSTATUS OpenKey(HANDLE root, const char16_t* path, ACCESS_MASK access, HANDLE& key,
                 ULONG* disposition = nullptr) {
    UNICODE_STRING name = Text(path);
    OBJECT_ATTRIBUTES attributes;
    // The root handle is the key the path is relative to. OBJ_CASE_INSENSITIVE asks for names
    // matched without regard to case.
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, root, nullptr);
    // ZwCreateKey fills `disposition` with REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY.
    return disposition
               ? ZwCreateKey(&key, access, &attributes, 0, nullptr, REG_OPTION_NON_VOLATILE, disposition)
               : ZwOpenKey(&key, access, &attributes);
}

// Always goes through ZwCreateKey and discards the disposition.
NTSTATUS CreateKey(HANDLE root, const char16_t* path, ACCESS_MASK access, HANDLE& key) {
    ULONG disposition = 0;
    return OpenKey(root, path, access, key, &disposition);
}

// A key handle closed at the end of its scope; closing must succeed.
class Key {
public:
    Key() = default;
    ~Key() { Close(); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    // Closes any handle already held before handing out the slot. Reusing one Key for several
    // opens therefore never leaks the earlier handle.
    HANDLE* Out() {
        Close();
        return &handle_;
    }
    HANDLE Get() const { return handle_; }
    // A failing ZwClose fails the test, which catches handles closed twice or made invalid.
    // Setting the handle to null afterwards makes later calls to Close do nothing.
    void Close() {
        if (handle_) {
            EXPECT_EQ(ZwClose(handle_), STATUS_SUCCESS);
        }
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

// One in-memory store per test, two devices with a key each, and proof at the end that every key
// handle went back to pool.
class Registry : public ::testing::Test {
protected:
    // Links each device object to its instance path. The keys themselves are opened later through
    // IoOpenDeviceRegistryKey.
    void SetUp() override {
        registry::OpenInMemoryStore();
        registry::AssignDeviceKey(&cameraA_, registry::DeviceInstancePath(kCameraA));
        registry::AssignDeviceKey(&cameraB_, registry::DeviceInstancePath(kCameraB));
    }
    void TearDown() override {
        // Clears any injected failure a test left armed, so none carries into the next test. A
        // count of 0 with STATUS_SUCCESS is accepted, unlike a count of 1.
        registry::FailNextCalls(STATUS_SUCCESS, 0);
        registry::ForgetDeviceKey(&cameraA_);
        registry::ForgetDeviceKey(&cameraB_);
        registry::CloseStore();
        // Runs after the test body, once every Key has closed its handle in its destructor. Any
        // key object still counted in pool was never closed.
        EXPECT_EQ(pool::Outstanding(kKeyObjectTag).blocks, 0u) << "a key handle was left open";
    }

    DEVICE_OBJECT cameraA_{};
    DEVICE_OBJECT cameraB_{};
};

TEST_F(Registry, KeysAndValuesRoundTripWithNamesInAnyCase) {
    Key device, settings, again;
    // PLUGPLAY_REGKEY_DEVICE opens the hardware key that SetUp assigned to this device.
    ASSERT_EQ(IoOpenDeviceRegistryKey(&cameraA_, PLUGPLAY_REGKEY_DEVICE, KEY_ALL_ACCESS, device.Out()),
              STATUS_SUCCESS);
    ULONG disposition = 0;
    ASSERT_EQ(OpenKey(device.Get(), u"Settings", KEY_ALL_ACCESS, *settings.Out(), &disposition),
              STATUS_SUCCESS);
    // The first create under the device key makes Settings. Asking for SETTINGS then finds that
    // same key, because names match without regard to case.
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    ASSERT_EQ(OpenKey(device.Get(), u"SETTINGS", KEY_READ, *again.Out(), &disposition), STATUS_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

    // sizeof counts the terminator, so the stored REG_SZ ends in two zero bytes.
    const char16_t vendor[] = u"Orvex Äpfel";
    const uint8_t blob[] = {0x00, 0xFF, 0x10};
    EXPECT_EQ(SetDword(settings.Get(), u"Brightness", 128), STATUS_SUCCESS);
    EXPECT_EQ(SetValue(device.Get(), u"VendorName", REG_SZ, vendor, sizeof(vendor)), STATUS_SUCCESS);
    EXPECT_EQ(SetValue(device.Get(), u"Raw", REG_BINARY, blob, sizeof(blob)), STATUS_SUCCESS);
    // An unknown type 0x1234 is stored and returned unchanged.
    EXPECT_EQ(SetValue(device.Get(), u"Odd", 0x1234, blob, 2), STATUS_SUCCESS);
    // An empty name with null data and zero bytes is accepted. Null data with a nonzero size is
    // refused further below.
    EXPECT_EQ(SetValue(device.Get(), u"", REG_BINARY, nullptr, 0), STATUS_SUCCESS);
    // A differently cased name replaces the same value with 130, and the name first given is kept.
    EXPECT_EQ(SetDword(settings.Get(), u"bRIGHTNESS", 130), STATUS_SUCCESS) << "the same value, replaced";

    // Read through `again`, the KEY_READ handle opened as SETTINGS, so one key is seen through two
    // handles.
    EXPECT_EQ(Dword(again.Get(), u"BRIGHTNESS"), 130u);
    Queried text = Query(device.Get(), u"vendorname");
    EXPECT_EQ(text.type, REG_SZ);
    EXPECT_EQ(text.data, std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(vendor),
                                              reinterpret_cast<const uint8_t*>(vendor) + sizeof(vendor)))
        << "UTF-16 with its terminator";
    EXPECT_EQ(Query(device.Get(), u"raw").data, std::vector<uint8_t>(blob, blob + 3));
    Queried odd = Query(device.Get(), u"ODD");
    EXPECT_EQ(odd.type, 0x1234u);
    EXPECT_EQ(odd.data.size(), 2u);
    Queried empty = Query(device.Get(), u"");
    EXPECT_EQ(empty.status, STATUS_SUCCESS);
    EXPECT_TRUE(empty.data.empty());

    // Letters beyond ASCII fold too; the key keeps the name it was created with.
    Key accented;
    // ÄPFEL is created under Settings and then reached through a two-level path in lower case. The
    // second Out() closes the first handle.
    ASSERT_EQ(OpenKey(settings.Get(), u"ÄPFEL", KEY_ALL_ACCESS, *accented.Out(), &disposition),
              STATUS_SUCCESS);
    ASSERT_EQ(OpenKey(device.Get(), u"settings\\äpfel", KEY_READ, *accented.Out()), STATUS_SUCCESS);

    // ListSubtree works from a path, not a handle. Under the device key it finds one subkey,
    // Settings, and four values: VendorName, Raw, Odd and the empty name.
    registry::KeyContents contents;
    ASSERT_EQ(registry::ListSubtree(registry::DeviceInstancePath(kCameraA), contents), STATUS_SUCCESS);
    ASSERT_EQ(contents.subkeys.size(), 1u);
    EXPECT_EQ(contents.subkeys[0].name, "Settings");
    ASSERT_EQ(contents.subkeys[0].values.size(), 1u);
    EXPECT_EQ(contents.subkeys[0].values[0].name, "Brightness")
        << "a value keeps the name it was first set with";
    // This is the first subkey of Settings, listed under the case it was created with.
    EXPECT_EQ(contents.subkeys[0].subkeys[0].name, "ÄPFEL");
    EXPECT_EQ(contents.values.size(), 4u);
}

TEST_F(Registry, KeyNamesAreCheckedAndOnlyTheLastLevelIsCreated) {
    Key device, child;
    ASSERT_EQ(IoOpenDeviceRegistryKey(&cameraA_, PLUGPLAY_REGKEY_DEVICE, KEY_ALL_ACCESS, device.Out()),
              STATUS_SUCCESS);
    ASSERT_EQ(CreateKey(device.Get(), u"Settings", KEY_ALL_ACCESS, *child.Out()), STATUS_SUCCESS);
    // 256 characters, a length the table expects to be refused as an invalid name.
    const std::u16string tooLong(256, u'x');
    // 0xD800 is a high surrogate followed by no low surrogate, so the name is not valid UTF-16.
    const char16_t unpaired[] = {u'A', char16_t(0xD800), u'B', 0};
    // With `create` set, OpenKey uses ZwCreateKey. An empty path opens the key itself. Create
    // makes only the last level, so Missing\Child is not found. A leading backslash on a relative
    // path is a syntax error, and empty components or a trailing backslash make the name invalid.
    struct Case {
        const char16_t* path;
        bool create;
        NTSTATUS expected;
    } cases[] = {
        {u"", false, STATUS_SUCCESS}, // the key itself, again
        {u"Settings", false, STATUS_SUCCESS},
        {u"Missing", false, STATUS_OBJECT_NAME_NOT_FOUND},
        {u"Missing\\Child", true, STATUS_OBJECT_NAME_NOT_FOUND},
        {u"\\Settings", false, STATUS_OBJECT_PATH_SYNTAX_BAD},
        {u"Settings\\\\Deeper", true, STATUS_OBJECT_NAME_INVALID},
        {u"Settings\\", true, STATUS_OBJECT_NAME_INVALID},
        {tooLong.c_str(), true, STATUS_OBJECT_NAME_INVALID},
        {unpaired, true, STATUS_OBJECT_NAME_INVALID},
    };
    for (const Case& c : cases) {
        // Narrows each UTF-16 unit to a char, only to label a failure message.
        SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
        ULONG disposition = 0;
        Key opened;
        // `opened` is a fresh Key in each pass, so any handle an open succeeded with is closed
        // when the pass ends.
        EXPECT_EQ(OpenKey(device.Get(), c.path, KEY_READ, *opened.Out(), c.create ? &disposition : nullptr),
                  c.expected);
    }

    HANDLE key = nullptr;
    // A relative path given with no root key is refused as a syntax error.
    EXPECT_EQ(OpenKey(nullptr, u"Enum", KEY_READ, key), STATUS_OBJECT_PATH_SYNTAX_BAD) << "no root key";
    UNICODE_STRING odd = Text(u"Settings");
    // A Length of 3 bytes is not a whole number of UTF-16 units, so the name is refused as an
    // invalid parameter.
    odd.Length = 3;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &odd, OBJ_CASE_INSENSITIVE, device.Get(), nullptr);
    EXPECT_EQ(ZwOpenKey(&key, KEY_READ, &attributes), STATUS_INVALID_PARAMETER);

    UNICODE_STRING counted;
    RtlInitUnicodeString(&counted, u"Settings");
    // Eight units at 2 bytes each make 16. MaximumLength adds the 2-byte terminator, giving 18. A
    // null source sets both to 0.
    EXPECT_EQ(counted.Length, 16);
    EXPECT_EQ(counted.MaximumLength, 18);
    RtlInitUnicodeString(&counted, nullptr);
    EXPECT_EQ(counted.Length + counted.MaximumLength, 0);
}

TEST_F(Registry, PartialInformationFillsWhatFitsAndSaysWhatIsNeeded) {
    Key device;
    ASSERT_EQ(IoOpenDeviceRegistryKey(&cameraA_, PLUGPLAY_REGKEY_DEVICE, KEY_ALL_ACCESS, device.Out()),
              STATUS_SUCCESS);
    // Only two bytes are stored, but under the type REG_DWORD.
    const uint8_t halfDword[] = {0x34, 0x12};
    ASSERT_EQ(SetDword(device.Get(), u"Gain", 0x11223344), STATUS_SUCCESS);
    ASSERT_EQ(SetValue(device.Get(), u"Short", REG_DWORD, halfDword, sizeof(halfDword)), STATUS_SUCCESS);

    // The buffer is filled with 0xEE first, so every byte the query writes can be seen.
    constexpr uint8_t kUntouched = 0xEE;
    // The needed length is the 12-byte header plus the data: 12 + 4 = 16 for Gain, 12 + 2 = 14 for
    // Short. Lengths 12 to 15 fit the header but not the data, giving BUFFER_OVERFLOW with the
    // header filled. Below 12, nothing is written and the answer is BUFFER_TOO_SMALL. A missing
    // name reports a length of 0.
    struct Case {
        const char16_t* name;
        ULONG length;
        NTSTATUS expected;
        ULONG resultLength;
        bool headerFilled;
        size_t dataCopied;
    } cases[] = {
        {u"Gain", 16, STATUS_SUCCESS, 16, true, 4},
        {u"Gain", 64, STATUS_SUCCESS, 16, true, 4},
        {u"Gain", 15, STATUS_BUFFER_OVERFLOW, 16, true, 0},
        {u"Gain", 12, STATUS_BUFFER_OVERFLOW, 16, true, 0},
        {u"Gain", 11, STATUS_BUFFER_TOO_SMALL, 16, false, 0},
        {u"Gain", 0, STATUS_BUFFER_TOO_SMALL, 16, false, 0},
        {u"Short", 16, STATUS_SUCCESS, 14, true, 2}, // a DWORD stored short stays short
        {u"Missing", 64, STATUS_OBJECT_NAME_NOT_FOUND, 0, false, 0},
    };
    for (const Case& c : cases) {
        // Takes only the first four units of the name; every name in the table has at least four.
        SCOPED_TRACE(testing::Message()
                     << std::string(c.name, c.name + 4) << " into " << c.length << " bytes");
        std::vector<uint8_t> buffer(64, kUntouched);
        UNICODE_STRING name = Text(c.name);
        // 0xFFFF marks resultLength as untouched; every case, the missing one included, expects it
        // overwritten.
        ULONG resultLength = 0xFFFF;
        EXPECT_EQ(ZwQueryValueKey(device.Get(), &name, KeyValuePartialInformation,
                                  c.length ? buffer.data() : nullptr, c.length, &resultLength),
                  c.expected);
        EXPECT_EQ(resultLength, c.resultLength);
        // The header's three ULONGs are TitleIndex, Type and DataLength.
        ULONG header[3];
        std::memcpy(header, buffer.data(), sizeof(header));
        if (c.headerFilled) {
            EXPECT_EQ(header[0], 0u);
            EXPECT_EQ(header[1], REG_DWORD);
            // DataLength is the stored length even when the data did not fit. For Gain it is 16 -
            // 12 = 4.
            EXPECT_EQ(header[2], c.resultLength - 12) << "the whole data length, fitted or not";
        } else {
            EXPECT_EQ(buffer[0], kUntouched);
        }
        // The first byte after the copied data must be untouched. That is offset 12 when nothing
        // was copied, 16 for Gain and 14 for Short.
        EXPECT_EQ(buffer[12 + c.dataCopied], kUntouched) << "nothing written past the data";
        if (c.dataCopied == 4) {
            // The low byte 0x44 of 0x11223344 comes first, the little-endian order in which
            // SetDword's memory holds it.
            EXPECT_EQ(buffer[12], 0x44);
        }
    }

    UNICODE_STRING name = Text(u"Gain");
    std::vector<uint8_t> buffer(64);
    ULONG resultLength = 0;
    // Only KeyValuePartialInformation is answered, and a null resultLength pointer is refused.
    EXPECT_EQ(ZwQueryValueKey(device.Get(), &name, KeyValueFullInformation, buffer.data(), 64, &resultLength),
              STATUS_NOT_IMPLEMENTED);
    EXPECT_EQ(ZwQueryValueKey(device.Get(), &name, KeyValuePartialInformation, buffer.data(), 64, nullptr),
              STATUS_INVALID_PARAMETER);
    // The size must be refused before any data is read, since the buffer holds only 64 bytes.
    EXPECT_EQ(SetValue(device.Get(), u"Huge", REG_BINARY, buffer.data(), kMaximumValueBytes + 1),
              STATUS_INVALID_PARAMETER);
    // Null data with a nonzero size is refused, unlike the zero-length value with null data set
    // earlier.
    EXPECT_EQ(SetValue(device.Get(), u"Null", REG_BINARY, nullptr, 4), STATUS_INVALID_PARAMETER);
}

TEST_F(Registry, AHandleGrantsOnlyTheRightsItWasOpenedWith) {
    Key device, reader, writer, created;
    ASSERT_EQ(IoOpenDeviceRegistryKey(&cameraA_, PLUGPLAY_REGKEY_DEVICE, KEY_ALL_ACCESS, device.Out()),
              STATUS_SUCCESS);
    ASSERT_EQ(CreateKey(device.Get(), u"Settings", KEY_ALL_ACCESS, *created.Out()), STATUS_SUCCESS);
    ASSERT_EQ(SetDword(device.Get(), u"Gain", 7), STATUS_SUCCESS);
    ASSERT_EQ(IoOpenDeviceRegistryKey(&cameraA_, PLUGPLAY_REGKEY_DEVICE, KEY_READ, reader.Out()),
              STATUS_SUCCESS);
    // An empty path relative to the device key opens a second handle to that same key, holding
    // only KEY_WRITE.
    ASSERT_EQ(OpenKey(device.Get(), u"", KEY_WRITE, *writer.Out()), STATUS_SUCCESS);

    // The reader may query but not set, and the writer may set but not query.
    EXPECT_EQ(SetDword(reader.Get(), u"Gain", 8), STATUS_ACCESS_DENIED);
    EXPECT_EQ(Dword(reader.Get(), u"Gain"), 7u);
    EXPECT_EQ(Query(writer.Get(), u"Gain").status, STATUS_ACCESS_DENIED);
    EXPECT_EQ(SetDword(writer.Get(), u"Gain", 9), STATUS_SUCCESS);
    ULONG disposition = 0;
    // Creating a new subkey needs a right that a KEY_READ parent lacks. Out() closes the Settings
    // handle that `created` held first.
    EXPECT_EQ(OpenKey(reader.Get(), u"New", KEY_ALL_ACCESS, *created.Out(), &disposition),
              STATUS_ACCESS_DENIED);
    // ZwCreateKey runs here too, but it finds Settings already there and opens it.
    EXPECT_EQ(OpenKey(reader.Get(), u"Settings", KEY_ALL_ACCESS, *created.Out(), &disposition),
              STATUS_SUCCESS)
        << "opening an existing key needs no right on its parent";
    EXPECT_EQ(SetDword(created.Get(), u"Gain", 1), STATUS_SUCCESS)
        << "a new handle has the rights it asked for";
}

// Key handles live in the object manager's table beside thread handles: each type is refused where
// the other is expected, and closing works for both.
void Idle(PVOID) {}

TEST_F(Registry, KeyAndThreadHandlesShareOneTableAndKeepTheirTypes) {
    Key device;
    ASSERT_EQ(IoOpenDeviceRegistryKey(&cameraA_, PLUGPLAY_REGKEY_DEVICE, KEY_ALL_ACCESS, device.Out()),
              STATUS_SUCCESS);
    // The device handle is the only key object held in pool at this point.
    EXPECT_EQ(pool::Outstanding(kKeyObjectTag).blocks, 1u);
    HANDLE thread = nullptr;
    // Idle returns at once, so the thread ends on its own.
    ASSERT_EQ(PsCreateSystemThread(&thread, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, Idle, nullptr),
              STATUS_SUCCESS);

    PVOID object = nullptr;
    // A thread handle passed to a registry call is refused as the wrong type.
    EXPECT_EQ(Query(thread, u"Gain").status, STATUS_OBJECT_TYPE_MISMATCH);
    EXPECT_EQ(
        ObReferenceObjectByHandle(device.Get(), SYNCHRONIZE, *PsThreadType, KernelMode, &object, nullptr),
        STATUS_OBJECT_TYPE_MISMATCH);
    // Even with no object type required, this kernel handle cannot be referenced in UserMode.
    EXPECT_EQ(ObReferenceObjectByHandle(device.Get(), SYNCHRONIZE, nullptr, UserMode, &object, nullptr),
              STATUS_ACCESS_DENIED);
    // The reference keeps the thread object alive after its handle is closed. The wait lets the
    // thread finish, and the dereference releases the last hold, so no thread object stays in
    // pool.
    ASSERT_EQ(ObReferenceObjectByHandle(thread, SYNCHRONIZE, *PsThreadType, KernelMode, &object, nullptr),
              STATUS_SUCCESS);
    EXPECT_EQ(ZwClose(thread), STATUS_SUCCESS);
    EXPECT_EQ(KeWaitForSingleObject(object, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
    ObDereferenceObject(object);
    EXPECT_EQ(pool::Outstanding(kThreadObjectTag).blocks, 0u);

    // The handle value is kept past Close. A second close and a write through it both answer
    // STATUS_INVALID_HANDLE.
    const HANDLE closed = device.Get();
    device.Close();
    EXPECT_EQ(ZwClose(closed), STATUS_INVALID_HANDLE);
    EXPECT_EQ(SetDword(closed, u"Gain", 1), STATUS_INVALID_HANDLE);
}

TEST_F(Registry, EachDeviceHasItsOwnHardwareKey) {
    EXPECT_EQ(registry::DeviceInstancePath(kCameraA), "Enum\\1394\\000A47110B2C0042");
    {
        Key a, b;
        ASSERT_EQ(IoOpenDeviceRegistryKey(&cameraA_, PLUGPLAY_REGKEY_DEVICE, KEY_ALL_ACCESS, a.Out()),
                  STATUS_SUCCESS);
        ASSERT_EQ(IoOpenDeviceRegistryKey(&cameraB_, PLUGPLAY_REGKEY_DEVICE, KEY_ALL_ACCESS, b.Out()),
                  STATUS_SUCCESS);
        EXPECT_EQ(SetDword(a.Get(), u"Gain", 1), STATUS_SUCCESS);
        EXPECT_EQ(SetDword(b.Get(), u"Gain", 2), STATUS_SUCCESS);
    }
    Key a, b;
    ASSERT_EQ(IoOpenDeviceRegistryKey(&cameraA_, PLUGPLAY_REGKEY_DEVICE, KEY_READ, a.Out()), STATUS_SUCCESS);
    ASSERT_EQ(IoOpenDeviceRegistryKey(&cameraB_, PLUGPLAY_REGKEY_DEVICE, KEY_READ, b.Out()), STATUS_SUCCESS);
    EXPECT_EQ(Dword(a.Get(), u"Gain"), 1u);
    EXPECT_EQ(Dword(b.Get(), u"Gain"), 2u);

    registry::KeyContents bus;
    // The lower-case path finds Enum\1394, and the two camera keys are listed as the test expects,
    // A before B.
    ASSERT_EQ(registry::ListSubtree("enum\\1394", bus), STATUS_SUCCESS);
    ASSERT_EQ(bus.subkeys.size(), 2u);
    EXPECT_EQ(bus.subkeys[0].name, "000A47110B2C0042");
    EXPECT_EQ(bus.subkeys[1].name, "000A47110B2C0077");

    // A device object never assigned a key is refused, and so is the driver key of a known device.
    DEVICE_OBJECT stranger{};
    HANDLE key = nullptr;
    EXPECT_EQ(IoOpenDeviceRegistryKey(&stranger, PLUGPLAY_REGKEY_DEVICE, KEY_READ, &key),
              STATUS_INVALID_PARAMETER);
    EXPECT_EQ(IoOpenDeviceRegistryKey(&cameraA_, PLUGPLAY_REGKEY_DRIVER, KEY_READ, &key),
              STATUS_INVALID_PARAMETER);
    // AssignDeviceKey rejects an empty path and one with a leading backslash by throwing, not by
    // returning a status.
    EXPECT_THROW(registry::AssignDeviceKey(&stranger, ""), std::invalid_argument);
    EXPECT_THROW(registry::AssignDeviceKey(&stranger, "\\Enum"), std::invalid_argument);
}

TEST_F(Registry, HandlesToDeletedKeysOrAClosedStoreAreRefused) {
    Key device, settings;
    ASSERT_EQ(IoOpenDeviceRegistryKey(&cameraA_, PLUGPLAY_REGKEY_DEVICE, KEY_ALL_ACCESS, device.Out()),
              STATUS_SUCCESS);
    ASSERT_EQ(CreateKey(device.Get(), u"Settings", KEY_ALL_ACCESS, *settings.Out()), STATUS_SUCCESS);
    ASSERT_EQ(SetDword(settings.Get(), u"Gain", 5), STATUS_SUCCESS);

    // An empty path names the root, and DeleteSubtree refuses it.
    EXPECT_EQ(registry::DeleteSubtree(""), STATUS_INVALID_PARAMETER) << "never the whole registry";
    EXPECT_EQ(registry::DeleteSubtree("Enum\\1394\\0000000000000000"), STATUS_OBJECT_NAME_NOT_FOUND);
    ASSERT_EQ(registry::DeleteSubtree(registry::DeviceInstancePath(kCameraA)), STATUS_SUCCESS);
    // Once the subtree is deleted, handles to it or to keys inside it answer STATUS_KEY_DELETED
    // for writes, reads and creates alike.
    EXPECT_EQ(SetDword(settings.Get(), u"Gain", 6), STATUS_KEY_DELETED)
        << "no value is written to a lost key";
    EXPECT_EQ(Query(device.Get(), u"Gain").status, STATUS_KEY_DELETED);
    Key deeper;
    EXPECT_EQ(CreateKey(device.Get(), u"Settings", KEY_ALL_ACCESS, *deeper.Out()), STATUS_KEY_DELETED);

    // Opening the device key again succeeds, but Settings is no longer found under it.
    Key fresh;
    ASSERT_EQ(IoOpenDeviceRegistryKey(&cameraA_, PLUGPLAY_REGKEY_DEVICE, KEY_ALL_ACCESS, fresh.Out()),
              STATUS_SUCCESS);
    EXPECT_EQ(OpenKey(fresh.Get(), u"Settings", KEY_READ, *deeper.Out()), STATUS_OBJECT_NAME_NOT_FOUND)
        << "the subtree went with it";

    // With the store closed, calls through a handle answer STATUS_REGISTRY_IO_FAILED. After a new
    // store opens, the old handle answers STATUS_KEY_DELETED.
    registry::CloseStore();
    EXPECT_EQ(SetDword(fresh.Get(), u"Gain", 1), STATUS_REGISTRY_IO_FAILED);
    registry::OpenInMemoryStore();
    EXPECT_EQ(SetDword(fresh.Get(), u"Gain", 1), STATUS_KEY_DELETED) << "a handle of another store";
}

TEST_F(Registry, InjectedFailuresAnswerTheNextCallsThenStop) {
    Key device;
    ASSERT_EQ(IoOpenDeviceRegistryKey(&cameraA_, PLUGPLAY_REGKEY_DEVICE, KEY_ALL_ACCESS, device.Out()),
              STATUS_SUCCESS);
    // Each of the next three registry calls fails with this status whichever call it is: the open,
    // the set and the query. The fourth call succeeds.
    registry::FailNextCalls(STATUS_REGISTRY_IO_FAILED, 3);
    Key failed;
    EXPECT_EQ(IoOpenDeviceRegistryKey(&cameraA_, PLUGPLAY_REGKEY_DEVICE, KEY_READ, failed.Out()),
              STATUS_REGISTRY_IO_FAILED);
    EXPECT_EQ(SetDword(device.Get(), u"Gain", 1), STATUS_REGISTRY_IO_FAILED);
    EXPECT_EQ(Query(device.Get(), u"Gain").status, STATUS_REGISTRY_IO_FAILED);
    EXPECT_EQ(SetDword(device.Get(), u"Gain", 2), STATUS_SUCCESS);
    EXPECT_EQ(Dword(device.Get(), u"Gain"), 2u);
    // Arming STATUS_SUCCESS with a nonzero count throws. TearDown's count of 0 is accepted.
    EXPECT_THROW(registry::FailNextCalls(STATUS_SUCCESS, 1), std::invalid_argument);

    // The key object's pool allocation fails once. The open then answers
    // STATUS_INSUFFICIENT_RESOURCES, and `failed` holds no handle to close.
    pool::FailNthAllocationWithTag(kKeyObjectTag, 1);
    EXPECT_EQ(IoOpenDeviceRegistryKey(&cameraA_, PLUGPLAY_REGKEY_DEVICE, KEY_READ, failed.Out()),
              STATUS_INSUFFICIENT_RESOURCES);
}

// Several threads writing and reading their own values at once, through their own handles.
TEST_F(Registry, CallsFromManyThreadsAtOnce) {
    // Odd t uses camera A and even t uses camera B, so two threads share each key. Each thread
    // writes only its own value, so a read can only match its own last write.
    constexpr int kThreads = 4;
    constexpr ULONG kWrites = 50;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            HANDLE key = nullptr;
            if (IoOpenDeviceRegistryKey(t % 2 ? &cameraA_ : &cameraB_, PLUGPLAY_REGKEY_DEVICE, KEY_ALL_ACCESS,
                                        &key) != STATUS_SUCCESS) {
                ++failures;
                return;
            }
            // t runs from 0 to 3, so u'0' + t is one digit.
            const std::u16string name = u"Thread" + std::u16string(1, char16_t(u'0' + t));
            for (ULONG i = 0; i < kWrites; ++i)
                if (SetDword(key, name.c_str(), i) != STATUS_SUCCESS || Dword(key, name.c_str()) != i)
                    ++failures;
            // The raw handle is closed here. A handle left open would be caught by TearDown's
            // count in pool.
            ZwClose(key);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(RegistryDeathTest, CallsAbovePassiveLevelAreABugCheck) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The expected output names IoOpenDeviceRegistryKey with the IRQL bug check. So the call at
    // DISPATCH_LEVEL ends the process through that check, before the null device object counts.
    EXPECT_DEATH(
        {
            KIRQL old;
            KeRaiseIrql(DISPATCH_LEVEL, &old);
            HANDLE key = nullptr;
            IoOpenDeviceRegistryKey(nullptr, PLUGPLAY_REGKEY_DEVICE, KEY_READ, &key);
        },
        "IRQL_NOT_LESS_OR_EQUAL: IoOpenDeviceRegistryKey");
}

// --- Store files -----------------------------------------------------------------------------------

std::vector<char> ReadFile(const fs::path& path) {
    // Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::vector<char>& bytes) {
    // The unnamed stream is closed at the end of the statement, so the bytes reach the file before
    // the next line runs.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), std::streamsize(bytes.size()));
}

// Runs SQL on a file with SQLite directly, as another program would.
void RunSql(const fs::path& path, const char* sql) {
    sqlite3* db = nullptr;
    // An ASSERT in a void function returns early. sqlite3_open creates the file when it does not
    // exist yet.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// A state directory of its own per test, and a device with a key in it.
class RegistryFile : public ::testing::Test {
protected:
    // The process id and test name make the directory unique to this run and test. Removing it
    // first clears anything left by an earlier run.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zeldcam-registry-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        store_ = dir_ / "registry.sqlite3";
        // No store is opened here; each test opens the file store itself.
        registry::AssignDeviceKey(&camera_, registry::DeviceInstancePath(kCameraA));
    }
    void TearDown() override {
        // The store is closed before its directory is removed, and the key objects in pool are
        // counted once it is closed.
        registry::CloseStore();
        registry::ForgetDeviceKey(&camera_);
        fs::remove_all(dir_);
        EXPECT_EQ(pool::Outstanding(kKeyObjectTag).blocks, 0u);
    }

    // Opens the camera's key for writing, or answers the status.
    NTSTATUS OpenCameraKey(Key& key, ACCESS_MASK access = KEY_ALL_ACCESS) {
        // Out() first closes any handle the Key already held.
        return IoOpenDeviceRegistryKey(&camera_, PLUGPLAY_REGKEY_DEVICE, access, key.Out());
    }

    fs::path dir_;
    fs::path store_;
    DEVICE_OBJECT camera_{};
};

TEST_F(RegistryFile, WritesSurviveClosingAndReopening) {
    // LastError is printed only when the open fails.
    ASSERT_TRUE(registry::OpenStore(store_.string())) << registry::LastError();
    EXPECT_EQ(registry::StorePath(), store_.string());
    {
        Key key, settings;
        ASSERT_EQ(OpenCameraKey(key), STATUS_SUCCESS);
        ASSERT_EQ(CreateKey(key.Get(), u"Settings", KEY_ALL_ACCESS, *settings.Out()), STATUS_SUCCESS);
        EXPECT_EQ(SetDword(settings.Get(), u"Brightness", 300), STATUS_SUCCESS);
        // u"F7" is two units plus the terminator: 3 × 2 = 6 bytes.
        EXPECT_EQ(SetValue(key.Get(), u"ModelName", REG_SZ, u"F7", 6), STATUS_SUCCESS);
    }
    registry::CloseStore();
    EXPECT_FALSE(registry::Available());

    ASSERT_TRUE(registry::OpenStore(store_.string())) << registry::LastError();
    Key key, settings;
    ASSERT_EQ(OpenCameraKey(key, KEY_READ), STATUS_SUCCESS);
    // Lower-case names find the key and value written before the store was closed.
    ASSERT_EQ(OpenKey(key.Get(), u"settings", KEY_READ, *settings.Out()), STATUS_SUCCESS);
    EXPECT_EQ(Dword(settings.Get(), u"brightness"), 300u);
    EXPECT_EQ(Query(key.Get(), u"ModelName").data.size(), 6u);
}

// Blocks until `count` bytes arrived on `fd` or it closed; answers how many arrived.
size_t ReadFully(int fd, void* buffer, size_t count) {
    // read answers 0 at end of file and -1 on error; either ends the loop with the count read so
    // far. Short reads are joined until `count` bytes arrive.
    size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(fd, static_cast<char*>(buffer) + done, count - done);
        if (got <= 0)
            break;
        done += size_t(got);
    }
    return done;
}

TEST_F(RegistryFile, AnotherProcessSeesEveryCompletedWrite) {
    int ready[2];
    // The pipe is the start signal, inherited by the forked reader.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child is a copy of this process, so store_ and camera_'s key assignment are already set
    // up in it. Its exit codes 2 to 4 tell the parent where it stopped.
    if (child == 0) {
        // The reader: a process of its own that opens the store only once the writer says so.
        ::close(ready[1]);
        char go;
        if (ReadFully(ready[0], &go, 1) != 1 || !registry::OpenStore(store_.string()))
            ::_exit(2);
        HANDLE key = nullptr;
        if (IoOpenDeviceRegistryKey(&camera_, PLUGPLAY_REGKEY_DEVICE, KEY_READ, &key) != STATUS_SUCCESS)
            ::_exit(3);
        const bool seen = Dword(key, u"Exposure") == 0x500u;
        ZwClose(key);
        registry::CloseStore();
        ::_exit(seen ? 0 : 4);
    }
    ::close(ready[0]);
    ASSERT_TRUE(registry::OpenStore(store_.string())) << registry::LastError();
    Key key;
    ASSERT_EQ(OpenCameraKey(key), STATUS_SUCCESS);
    ASSERT_EQ(SetDword(key.Get(), u"Exposure", 0x500), STATUS_SUCCESS);
    // The value is stored before the signal is sent, and the writer's store stays open. The reader
    // must therefore see a completed write while another process still holds the file.
    ASSERT_EQ(::write(ready[1], "!", 1), 1); // the writer keeps its store open
    ::close(ready[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no store, 3: no key, 4: the value was not there";
}

// Builds "Write" followed by the decimal digits of i. The digits are ASCII, so widening each char
// gives the same text.
std::u16string WriteName(ULONG i) {
    const std::string digits = std::to_string(i);
    return u"Write" + std::u16string(digits.begin(), digits.end());
}

TEST_F(RegistryFile, AWriterKilledMidStreamLeavesEveryWriteItCompleted) {
    int progress[2];
    ASSERT_EQ(::pipe(progress), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Writes until killed, reporting each write once the call that made it has returned.
        ::close(progress[0]);
        HANDLE key = nullptr;
        if (!registry::OpenStore(store_.string()) ||
            IoOpenDeviceRegistryKey(&camera_, PLUGPLAY_REGKEY_DEVICE, KEY_ALL_ACCESS, &key) != STATUS_SUCCESS)
            ::_exit(2);
        // In each pass WriteN is set, then Last is set to i, and only then i is reported. A report
        // therefore means both calls returned.
        for (ULONG i = 0;; ++i) {
            const std::u16string name = WriteName(i);
            if (SetDword(key, name.c_str(), i) != STATUS_SUCCESS ||
                SetDword(key, u"Last", i) != STATUS_SUCCESS)
                ::_exit(3);
            // Sends the raw 4 bytes of i, which the parent reads back at the same size.
            if (::write(progress[1], &i, sizeof(i)) != sizeof(i))
                ::_exit(4);
        }
    }
    ::close(progress[1]);
    // The parent waits for 60 reports before it kills the writer.
    constexpr ULONG kBeforeKill = 60;
    ULONG completed = 0;
    ULONG last = 0;
    // The loop stops early if the pipe closes, and the assertion that follows catches it.
    while (completed < kBeforeKill && ReadFully(progress[0], &last, sizeof(last)) == sizeof(last))
        ++completed;
    ASSERT_EQ(completed, kBeforeKill) << "the writer stopped by itself";
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    // Reports already in the pipe are read after the death, so `last` ends as the highest i
    // reported.
    while (ReadFully(progress[0], &last, sizeof(last)) == sizeof(last)) // reported before it died
        ++completed;
    ::close(progress[0]);

    ASSERT_TRUE(registry::OpenStore(store_.string())) << registry::LastError();
    Key key;
    ASSERT_EQ(OpenCameraKey(key, KEY_READ), STATUS_SUCCESS);
    // Every reported i, from 0 to last, must have its WriteI holding i.
    for (ULONG i = 0; i <= last; ++i) {
        const std::u16string name = WriteName(i);
        ASSERT_EQ(Dword(key.Get(), name.c_str()), i) << "completed write " << i << " is missing";
    }
    const std::optional<ULONG> stored = Dword(key.Get(), u"Last");
    ASSERT_TRUE(stored.has_value());
    // Last may exceed `last`, since the writer could finish a write and be killed before reporting
    // it.
    EXPECT_GE(*stored, last);
}

// Where the file keeps a rollback journal (file systems without a shared log index), a writer that
// died mid-transaction leaves a hot journal only a writing connection can roll back.
TEST_F(RegistryFile, AWriterThatDiedWithAHotJournalLosesOnlyItsUnfinishedTransaction) {
    // The first connection commits Committed and closes before the fork, so the child inherits no
    // open store.
    ASSERT_TRUE(registry::OpenStore(store_.string())) << registry::LastError();
    {
        Key key;
        ASSERT_EQ(OpenCameraKey(key), STATUS_SUCCESS);
        ASSERT_EQ(SetDword(key.Get(), u"Committed", 1), STATUS_SUCCESS);
    }
    registry::CloseStore();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Spills the unfinished transaction into the file, then dies without rolling it back.
        sqlite3* db = nullptr;
        // DELETE mode makes SQLite keep a rollback journal. A one-page cache forces the large
        // transaction to spill changed pages into the file before commit. The child exits with
        // neither commit nor rollback, and exits 0 only if the journal file remains.
        if (sqlite3_open(store_.c_str(), &db) != SQLITE_OK ||
            sqlite3_exec(db,
                         "PRAGMA journal_mode = DELETE; PRAGMA cache_size = 1; BEGIN; "
                         "UPDATE registry_values SET data = zeroblob(4000); "
                         "INSERT INTO registry_keys (parent, name, folded) "
                         "  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                         "  SELECT 1, 'K' || i, 'K' || i FROM n;",
                         nullptr, nullptr, nullptr) != SQLITE_OK)
            ::_exit(2);
        ::_exit(fs::exists(store_.string() + "-journal") ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "2: SQLite refused, 3: no journal was left";

    // Reopening must roll back the hot journal. Committed survives, and the root holds only Enum,
    // none of the 2000 keys from the unfinished transaction.
    ASSERT_TRUE(registry::OpenStore(store_.string())) << registry::LastError();
    Key key;
    ASSERT_EQ(OpenCameraKey(key, KEY_READ), STATUS_SUCCESS);
    EXPECT_EQ(Dword(key.Get(), u"Committed"), 1u);
    registry::KeyContents root;
    ASSERT_EQ(registry::ListSubtree("", root), STATUS_SUCCESS);
    EXPECT_EQ(root.subkeys.size(), 1u) << "only Enum; none of the unfinished keys";
}

// Two programs starting at once on a machine without a store yet: one creates it while the other
// looks at it, and neither may take the store half-made for a foreign file and lose its setting.
TEST_F(RegistryFile, TwoProcessesCreatingTheStoreAtOnceBothKeepTheirSetting) {
    // The race between the two creators need not show up every time, so it is run 25 times.
    constexpr int kRounds = 25;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The store is removed so that every round starts with no file at all.
        fs::remove(store_);
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        pid_t children[2];
        // Both children block on the same pipe, and the two bytes written at once release them
        // together.
        for (int writer = 0; writer < 2; ++writer) {
            children[writer] = ::fork();
            ASSERT_GE(children[writer], 0);
            if (children[writer] == 0) {
                ::close(go[1]);
                char start;
                if (ReadFully(go[0], &start, 1) != 1)
                    ::_exit(2);
                HANDLE key = nullptr;
                // The refusal reason goes to stderr so it appears in the test log.
                if (!registry::OpenStore(store_.string())) {
                    std::fprintf(stderr, "%s\n", registry::LastError().c_str());
                    ::_exit(3);
                }
                if (IoOpenDeviceRegistryKey(&camera_, PLUGPLAY_REGKEY_DEVICE, KEY_ALL_ACCESS, &key) !=
                        STATUS_SUCCESS ||
                    SetDword(key, writer == 0 ? u"First" : u"Second", 1) != STATUS_SUCCESS)
                    ::_exit(4);
                ZwClose(key);
                registry::CloseStore();
                ::_exit(0);
            }
        }
        ::close(go[0]);
        ASSERT_EQ(::write(go[1], "!!", 2), 2); // both start at once
        ::close(go[1]);
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0) << "3: the store was refused, 4: the setting was not written";
        }
        // Once both children have exited, the parent opens the store and both settings must be
        // there.
        ASSERT_TRUE(registry::OpenStore(store_.string())) << registry::LastError();
        Key key;
        ASSERT_EQ(OpenCameraKey(key, KEY_READ), STATUS_SUCCESS);
        EXPECT_EQ(Dword(key.Get(), u"First"), 1u);
        EXPECT_EQ(Dword(key.Get(), u"Second"), 1u);
        registry::CloseStore();
    }
}

TEST_F(RegistryFile, AnEmptyFileBecomesAStore) {
    // Writes an empty vector, leaving a file of zero bytes that the registry accepts and turns
    // into a store.
    WriteFile(store_, {});
    ASSERT_TRUE(registry::OpenStore(store_.string())) << registry::LastError();
    Key key;
    EXPECT_EQ(OpenCameraKey(key), STATUS_SUCCESS);
}

// Files the registry must refuse, each made by `make` from a path (which may already hold a store).
struct RefusedFile {
    // Labels the case for the failure trace.
    const char* what;
    void (*make)(const fs::path& path);
    // The empty reason for damaged pages matches any message, because find("") answers 0.
    const char* reason; // part of the message
};

// 5000 bytes of 'x', with no database header.
void Garbage(const fs::path& path) {
    WriteFile(path, std::vector<char>(5000, 'x'));
}

void ForeignDatabase(const fs::path& path) {
    // A valid SQLite database whose tables are another program's.
    RunSql(path, "CREATE TABLE photos (id INTEGER, title TEXT); INSERT INTO photos VALUES (1, 'sunset');");
}

// Gives the file the application id and version 1 this case calls ours, but a registry_keys table
// of another schema.
void OurIdWithOtherTables(const fs::path& path) {
    RunSql(path,
           "PRAGMA application_id = 1515341127; PRAGMA user_version = 1; CREATE TABLE registry_keys (x);");
}

// The same application id with user_version 7, which the message must report as version 7.
void NewerVersion(const fs::path& path) {
    RunSql(path, "PRAGMA application_id = 1515341127; PRAGMA user_version = 7; CREATE TABLE t (x);");
}

// A store of ours whose pages after the first are overwritten: its header and schema still read.
void DamagedPages(const fs::path& path) {
    // Builds a real store through the registry, with 60 values of 300 bytes. That makes the file
    // larger than three 4096-byte pages before everything past the first page is overwritten.
    ASSERT_TRUE(registry::OpenStore(path.string()));
    HANDLE key = nullptr;
    DEVICE_OBJECT device{};
    // A filler device with its own key path, needed only to write values through a handle.
    registry::AssignDeviceKey(&device, "Filler");
    ASSERT_EQ(IoOpenDeviceRegistryKey(&device, PLUGPLAY_REGKEY_DEVICE, KEY_ALL_ACCESS, &key), STATUS_SUCCESS);
    std::vector<uint8_t> filler(300, 0x5A);
    for (int i = 0; i < 60; ++i) {
        const std::u16string name = u"V" + std::u16string(1, char16_t(u'A' + i));
        ASSERT_EQ(SetValue(key, name.c_str(), REG_BINARY, filler.data(), ULONG(filler.size())),
                  STATUS_SUCCESS);
    }
    ZwClose(key);
    registry::ForgetDeviceKey(&device);
    registry::CloseStore();
    std::vector<char> bytes = ReadFile(path);
    ASSERT_GT(bytes.size(), 3 * 4096u);
    // Overwrites every byte after the first 4096 with 0xA5.
    std::fill(bytes.begin() + 4096, bytes.end(), char(0xA5));
    WriteFile(path, bytes);
}

// A store of ours whose second page says its free space starts where it cannot: the file reads,
// and only the integrity check finds the fault.
void BrokenFreeSpace(const fs::path& path) {
    // Creates a fresh store and closes it, so the file holds at least a second page.
    ASSERT_TRUE(registry::OpenStore(path.string()));
    registry::CloseStore();
    std::vector<char> bytes = ReadFile(path);
    ASSERT_GT(bytes.size(), 4096u + 2);
    // In SQLite's page format, bytes 1 and 2 of a b-tree page hold the offset of its first free
    // block. Flipping byte 1 puts that offset somewhere a free block cannot start.
    bytes[4096 + 1] ^= char(0xFF); // the page's first free block
    WriteFile(path, bytes);
}

TEST_F(RegistryFile, ARefusedFileIsNamedLeftAsItWasAndEveryCallFails) {
    const RefusedFile cases[] = {
        {"not a database", Garbage, "not a database"},
        {"another program's database", ForeignDatabase, "not a zeldcam registry store"},
        {"our id with other tables", OurIdWithOtherTables, "schema that is not ours"},
        {"a newer store version", NewerVersion, "version 7"},
        {"damaged pages", DamagedPages, ""},
        {"a page whose free space is broken", BrokenFreeSpace,
         "failed the integrity check: Page 2: free space"},
    };
    for (const RefusedFile& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(store_);
        c.make(store_);
        // The bytes before the open, to show that refusing the file leaves it unchanged.
        const std::vector<char> before = ReadFile(store_);

        EXPECT_FALSE(registry::OpenStore(store_.string()));
        EXPECT_FALSE(registry::Available());
        // The message must name the path and give the case's reason, and it must not end at a bare
        // ": ".
        EXPECT_NE(registry::LastError().find(store_.string()), std::string::npos) << registry::LastError();
        EXPECT_NE(registry::LastError().find(c.reason), std::string::npos) << registry::LastError();
        EXPECT_FALSE(registry::LastError().ends_with(": ")) << "a reason follows: " << registry::LastError();
        Key key;
        // A refused store leaves the registry unavailable, so calls answer
        // STATUS_REGISTRY_IO_FAILED.
        EXPECT_EQ(OpenCameraKey(key), STATUS_REGISTRY_IO_FAILED);
        registry::KeyContents contents;
        EXPECT_EQ(registry::ListSubtree("Enum", contents), STATUS_REGISTRY_IO_FAILED);
        EXPECT_EQ(ReadFile(store_), before) << "the file was changed";
    }

    // A directory given as the store path is refused as well, and the message names it.
    fs::create_directories(dir_ / "a-directory");
    EXPECT_FALSE(registry::OpenStore((dir_ / "a-directory").string()));
    EXPECT_NE(registry::LastError().find("a-directory"), std::string::npos);
}

} // namespace
