// The registry through the Win32 calls: keys below the predefined keys, the value size rules,
// enumeration order, the delete rules, handles that are not open keys, and the same keys seen
// through the store the kernel's calls use.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/com/hresult.h"
#include "platform/registry/registry_store.h"
#include "platform/registry/win32_registry.h"

namespace {

// The class's server key, relative to HKEY_CLASSES_ROOT.
constexpr char16_t kClassKey[] = u"CLSID\\{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}\\InprocServer32";
// The same class key as the store names it, with no predefined key in front. It is relative to
// HKEY_LOCAL_MACHINE.
constexpr char kClassStorePath[] = "Software\\Classes\\CLSID\\{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";

// A key handle closed at the end of its scope.
class Key {
public:
    Key() = default;
    ~Key() { Close(); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    // Any handle already held is closed first, so a Key can be reused as an output argument
    // without leaking it. The Create and Open helpers below pass it this way.
    PHKEY Out() {
        Close();
        return &key_;
    }
    HKEY Get() const { return key_; }
    void Close() {
        if (key_) {
            // Closing inside EXPECT makes a handle the registry refuses to close fail the test
            // that held it.
            EXPECT_EQ(RegCloseKey(key_), ERROR_SUCCESS);
        }
        key_ = nullptr;
    }

private:
    HKEY key_ = nullptr;
};

LSTATUS Create(HKEY parent, const char16_t* path, Key& key, DWORD* disposition = nullptr,
               REGSAM access = KEY_ALL_ACCESS) {
    return RegCreateKeyExW(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, key.Out(),
                           disposition);
}

LSTATUS Open(HKEY parent, const char16_t* path, Key& key, REGSAM access = KEY_ALL_ACCESS) {
    return RegOpenKeyExW(parent, path, 0, access, key.Out());
}

// Sets a REG_SZ value with its terminator, as a registration routine writes one.
LSTATUS SetText(HKEY key, const char16_t* name, const std::u16string& text) {
    // The byte count includes the terminator: "abc" is stored as 4 units, 8 bytes.
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          DWORD((text.size() + 1) * sizeof(char16_t)));
}

// A REG_SZ value read with room to spare, without its terminator; "" when it cannot be read.
std::u16string Text(HKEY key, const char16_t* name) {
    char16_t buffer[256] = {};
    DWORD size = sizeof(buffer);
    DWORD type = REG_NONE;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return u"";
    // The reported size includes the stored terminator. Building from size/2 units and then taking
    // c_str() cuts at the first NUL, so "abc" read as 8 bytes comes back as "abc".
    return std::u16string(buffer, size / sizeof(char16_t)).c_str();
}

// Enumerates indexes from 0 until a call fails. Any failure other than ERROR_NO_MORE_ITEMS fails
// the test, but the names found so far are still returned.
std::vector<std::u16string> SubkeyNames(HKEY key) {
    std::vector<std::u16string> names;
    char16_t name[256];
    for (DWORD index = 0;; ++index) {
        // The room is reset on each pass because a successful call overwrites chars with the
        // name's length without its terminator. That length is what emplace_back uses.
        DWORD chars = 256;
        const LSTATUS error = RegEnumKeyExW(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
        if (error != ERROR_SUCCESS) {
            EXPECT_EQ(error, ERROR_NO_MORE_ITEMS);
            return names;
        }
        names.emplace_back(name, chars);
    }
}

// One in-memory store per test.
class Win32Registry : public ::testing::Test {
protected:
    // Each test starts on an empty store, and TearDown closes it, so no key outlives its test.
    void SetUp() override { registry::OpenInMemoryStore(); }
    void TearDown() override { registry::CloseStore(); }
};

TEST_F(Win32Registry, ClassKeysAreCreatedLevelByLevelAndAreTheStoresKeys) {
    Key server, again;
    DWORD disposition = 0;
    ASSERT_EQ(Create(HKEY_CLASSES_ROOT, kClassKey, server, &disposition), ERROR_SUCCESS)
        << "every missing level is made, HKEY_CLASSES_ROOT itself included";
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    ASSERT_EQ(SetText(server.Get(), nullptr, u"/opt/orvex/libOrvexProp.so"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(server.Get(), u"ThreadingModel", u"Both"), ERROR_SUCCESS);
    // The lower-case GUID and the upper-case last level reach the key created above.
    ASSERT_EQ(Create(HKEY_CLASSES_ROOT, u"clsid\\{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}\\INPROCSERVER32",
                     again, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY) << "names compare without regard to case";

    // HKEY_CLASSES_ROOT is Software\Classes below HKEY_LOCAL_MACHINE, the store's root.
    Key throughMachine;
    // The path through HKEY_LOCAL_MACHINE lands on the parent of the server key.
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"Software\\Classes\\CLSID\\{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}",
                   throughMachine, KEY_READ),
              ERROR_SUCCESS);
    EXPECT_EQ(SubkeyNames(throughMachine.Get()), std::vector<std::u16string>{u"InprocServer32"});
    EXPECT_EQ(Text(again.Get(), u""), u"/opt/orvex/libOrvexProp.so") << "the empty name is the default value";

    // ListSubtree reads through the store directly. Names come back as narrow strings, and values
    // carry their raw bytes.
    registry::KeyContents contents;
    ASSERT_EQ(registry::ListSubtree(kClassStorePath, contents), STATUS_SUCCESS);
    ASSERT_EQ(contents.subkeys.size(), 1u);
    const registry::KeyContents& listed = contents.subkeys[0];
    EXPECT_EQ(listed.name, "InprocServer32");
    ASSERT_EQ(listed.values.size(), 2u);
    EXPECT_EQ(listed.values[0].name, "");
    EXPECT_EQ(listed.values[0].type, REG_SZ);
    // sizeof of a u"" literal counts its terminating char16_t, matching the bytes SetText wrote.
    EXPECT_EQ(listed.values[0].data.size(), sizeof(u"/opt/orvex/libOrvexProp.so"))
        << "kept with the terminator";
    EXPECT_EQ(listed.values[1].name, "ThreadingModel");
}

TEST_F(Win32Registry, QueryFollowsTheWin32SizeRules) {
    Key key;
    ASSERT_EQ(Create(HKEY_CLASSES_ROOT, u"Sizes", key), ERROR_SUCCESS);
    ASSERT_EQ(SetText(key.Get(), u"Text", u"abc"), ERROR_SUCCESS);
    // "abc" plus its terminator is 4 units of 2 bytes: 8.
    constexpr DWORD kTextBytes = 4 * sizeof(char16_t); // with the terminator

    // Each row chooses which output pointers are passed and how much room *size offers. sizeAfter
    // is what the call must leave in *size. For example, room 7 for the 8 bytes of "abc" gives
    // ERROR_MORE_DATA with size set to 8.
    struct Case {
        const char* what;
        bool withData;
        bool withSize;
        DWORD room;
        LSTATUS expected;
        DWORD sizeAfter;
        bool copied;
    } cases[] = {
        {"size only", false, true, 0, ERROR_SUCCESS, kTextBytes, false},
        {"exact room", true, true, kTextBytes, ERROR_SUCCESS, kTextBytes, true},
        {"more room", true, true, 64, ERROR_SUCCESS, kTextBytes, true},
        {"one byte short", true, true, kTextBytes - 1, ERROR_MORE_DATA, kTextBytes, false},
        {"no room", true, true, 0, ERROR_MORE_DATA, kTextBytes, false},
        {"neither: the value exists", false, false, 0, ERROR_SUCCESS, 0, false},
        {"data without a size", true, false, 0, ERROR_INVALID_PARAMETER, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Prefilling with 0xEE lets an untouched first byte prove that nothing was copied.
        std::vector<uint8_t> buffer(64, 0xEE);
        DWORD size = c.room;
        DWORD type = REG_NONE;
        // The value was set as "Text", so querying "TEXT" also checks that value names ignore
        // case.
        EXPECT_EQ(RegQueryValueExW(key.Get(), u"TEXT", nullptr, &type, c.withData ? buffer.data() : nullptr,
                                   c.withSize ? &size : nullptr),
                  c.expected);
        if (c.withSize) {
            EXPECT_EQ(size, c.sizeAfter);
        }
        if (c.expected != ERROR_INVALID_PARAMETER) {
            EXPECT_EQ(type, REG_SZ) << "the type is answered whether or not the data fit";
        }
        if (c.copied) {
            EXPECT_EQ(std::memcmp(buffer.data(), u"abc", kTextBytes), 0);
        } else {
            EXPECT_EQ(buffer[0], 0xEE) << "nothing is written when the data do not fit";
        }
    }

    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key.Get(), u"Missing", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    DWORD reserved = 0;
    // The reserved argument must be null. A non-null pointer is refused even though it points to
    // 0.
    EXPECT_EQ(RegQueryValueExW(key.Get(), u"Text", &reserved, nullptr, nullptr, &size),
              ERROR_INVALID_PARAMETER);
    const uint8_t blob[] = {1, 2, 3};
    // A null data pointer with a nonzero size is refused.
    EXPECT_EQ(RegSetValueExW(key.Get(), u"Blob", 0, REG_BINARY, nullptr, 3), ERROR_INVALID_PARAMETER);
    // One byte over kMaximumValueBytes is refused.
    EXPECT_EQ(RegSetValueExW(key.Get(), u"Blob", 0, REG_BINARY, blob, kMaximumValueBytes + 1),
              ERROR_INVALID_PARAMETER);
    ASSERT_EQ(RegSetValueExW(key.Get(), u"Blob", 0, REG_BINARY, blob, 3), ERROR_SUCCESS);
    DWORD type = REG_NONE;
    // REG_BINARY data are kept as given: 3 bytes, with no terminator added.
    EXPECT_EQ(RegQueryValueExW(key.Get(), u"blob", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(size, 3u);
}

TEST_F(Win32Registry, SubkeysAreEnumeratedInNameOrder) {
    Key parent, child;
    ASSERT_EQ(Create(HKEY_CLASSES_ROOT, u"Enum", parent), ERROR_SUCCESS);
    // Each Create reuses child, so the previous child handle is closed before the next key is
    // made.
    for (const char16_t* name : {u"beta", u"Alpha", u"gamma", u"Äpfel"})
        ASSERT_EQ(Create(parent.Get(), name, child), ERROR_SUCCESS);
    // Comparing without case, "Äpfel" sorts after "gamma" because Ä lies above every ASCII letter.
    EXPECT_EQ(SubkeyNames(parent.Get()), (std::vector<std::u16string>{u"Alpha", u"beta", u"gamma", u"Äpfel"}))
        << "compared without regard to case, kept as created";

    char16_t name[8];
    // The room given in chars counts the terminator.
    DWORD chars = 5; // "Alpha" needs 6 with its terminator
    EXPECT_EQ(RegEnumKeyExW(parent.Get(), 0, name, &chars, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    EXPECT_EQ(chars, 5u) << "the room is left as it was";
    chars = 6;
    char16_t className[4] = {u'x'};
    DWORD classChars = 4;
    EXPECT_EQ(RegEnumKeyExW(parent.Get(), 0, name, &chars, nullptr, className, &classChars, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"Alpha");
    // After success, chars holds the name's length without the terminator.
    EXPECT_EQ(chars, 5u);
    // A key has no class here: classChars becomes 0, and the 'x' placed in className is replaced
    // by a terminator.
    EXPECT_EQ(classChars, 0u);
    EXPECT_EQ(className[0], u'\0');
    // Index 4 is one past the last of the four subkeys.
    EXPECT_EQ(RegEnumKeyExW(parent.Get(), 4, name, &chars, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
}

TEST_F(Win32Registry, HandlesGrantOnlyTheRightsTheyWereOpenedWith) {
    Key writable, readOnly, child;
    ASSERT_EQ(Create(HKEY_CLASSES_ROOT, u"Rights", writable), ERROR_SUCCESS);
    ASSERT_EQ(SetText(writable.Get(), u"Name", u"value"), ERROR_SUCCESS);
    // KEY_QUERY_VALUE grants reading values only, not setting, creating or enumerating.
    ASSERT_EQ(Open(HKEY_CLASSES_ROOT, u"Rights", readOnly, KEY_QUERY_VALUE), ERROR_SUCCESS);
    EXPECT_EQ(Text(readOnly.Get(), u"Name"), u"value");
    EXPECT_EQ(SetText(readOnly.Get(), u"Name", u"other"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Create(readOnly.Get(), u"Child", child), ERROR_ACCESS_DENIED);
    // Key::Out cleared the handle, and a failed Create leaves it null.
    EXPECT_EQ(child.Get(), nullptr);
    // An empty path opens the parent key itself. That needs no create right, so it succeeds on the
    // read-only handle.
    EXPECT_EQ(Create(readOnly.Get(), u"", child), ERROR_SUCCESS) << "opening what exists creates nothing";
    char16_t name[8];
    DWORD chars = 8;
    EXPECT_EQ(RegEnumKeyExW(readOnly.Get(), 0, name, &chars, nullptr, nullptr, nullptr, nullptr),
              ERROR_ACCESS_DENIED);
}

TEST_F(Win32Registry, KeysWithSubkeysAreDeletedOnlyAsATree) {
    Key top, deep, stale;
    // Every missing level is made; the next Create then opens the existing "Top".
    ASSERT_EQ(Create(HKEY_CLASSES_ROOT, u"Top\\Middle\\Leaf", deep), ERROR_SUCCESS);
    ASSERT_EQ(Create(HKEY_CLASSES_ROOT, u"Top", top), ERROR_SUCCESS);
    ASSERT_EQ(SetText(top.Get(), u"Kept", u"no"), ERROR_SUCCESS);

    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"Top\\Middle"), ERROR_ACCESS_DENIED) << "it has a subkey";
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"Top\\Middle\\Leaf"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"Top\\Middle\\Leaf"), ERROR_FILE_NOT_FOUND);
    // The deep handle stays open after its key is deleted, but every use of it answers
    // ERROR_KEY_DELETED.
    EXPECT_EQ(SetText(deep.Get(), u"Late", u"lost"), ERROR_KEY_DELETED) << "a deleted key takes no value";
    EXPECT_EQ(Create(deep.Get(), u"Below", stale), ERROR_KEY_DELETED);

    // deep.Out closes the stale handle before the new key is opened into it.
    ASSERT_EQ(Create(HKEY_CLASSES_ROOT, u"Top\\Middle\\Other", deep), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeW(top.Get(), nullptr), ERROR_SUCCESS) << "everything below goes, the key stays";
    EXPECT_TRUE(SubkeyNames(top.Get()).empty());
    // The tree delete also removed the key's own values, so the query fails and Text answers "".
    EXPECT_EQ(Text(top.Get(), u"Kept"), u"");
    EXPECT_EQ(Open(HKEY_CLASSES_ROOT, u"Top", stale), ERROR_SUCCESS);

    ASSERT_EQ(Create(HKEY_CLASSES_ROOT, u"Top\\Middle\\Leaf", deep), ERROR_SUCCESS);
    // With a subkey name, RegDeleteTreeW removes that key itself as well as everything below it.
    EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Top"), ERROR_SUCCESS);
    EXPECT_EQ(Open(HKEY_CLASSES_ROOT, u"Top", stale), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Top"), ERROR_FILE_NOT_FOUND);
    // Text answers "" because the query fails. The next call shows the failure is
    // ERROR_KEY_DELETED.
    EXPECT_EQ(Text(deep.Get(), u"Any"), u"");
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(deep.Get(), u"Any", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);

    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u""), ERROR_ACCESS_DENIED) << "a predefined key stays";
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u""), ERROR_ACCESS_DENIED);
    // A null subkey name is refused, unlike the empty name.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(Win32Registry, KeyNamesAreChecked) {
    const std::u16string tooLong(256, u'x');
    const std::u16string longest(255, u'x');
    // Paths may not start or end with a separator or contain an empty level. A level of 255
    // characters is accepted, and one of 256 is refused.
    struct Case {
        std::u16string path;
        LSTATUS expected;
    } cases[] = {
        {u"\\Rooted", ERROR_BAD_PATHNAME},
        {u"Empty\\\\Level", ERROR_INVALID_NAME},
        {u"Trailing\\", ERROR_INVALID_NAME},
        {tooLong, ERROR_INVALID_NAME},
        {longest, ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        // The trace narrows each UTF-16 unit to a char, which is enough for these ASCII paths. It
        // shows at most 20 of them so the 255-character paths stay short.
        SCOPED_TRACE(std::string(c.path.begin(), c.path.begin() + std::min<size_t>(c.path.size(), 20)));
        Key key;
        EXPECT_EQ(Create(HKEY_CLASSES_ROOT, c.path.c_str(), key), c.expected);
        EXPECT_EQ(key.Get() != nullptr, c.expected == ERROR_SUCCESS) << "no handle after a failure";
    }
}

TEST_F(Win32Registry, HandlesThatAreNoOpenKeysAreRefused) {
    Key key;
    ASSERT_EQ(Create(HKEY_CLASSES_ROOT, u"Closed", key), ERROR_SUCCESS);
    // The value is kept so the handle can be tried after it has been closed.
    const HKEY closed = key.Get();
    key.Close();
    // A value the registry never issued as a handle.
    const HKEY invented = reinterpret_cast<HKEY>(uintptr_t{0x1234});
    // A closed handle, an invented one and null must each be refused by every call, RegCloseKey
    // included.
    for (HKEY handle : {closed, invented, HKEY(nullptr)}) {
        Key child;
        DWORD size = 0;
        char16_t name[8];
        DWORD chars = 8;
        EXPECT_EQ(Open(handle, u"", child), ERROR_INVALID_HANDLE);
        EXPECT_EQ(Create(handle, u"Child", child), ERROR_INVALID_HANDLE);
        EXPECT_EQ(SetText(handle, u"Name", u"v"), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegQueryValueExW(handle, u"Name", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegEnumKeyExW(handle, 0, name, &chars, nullptr, nullptr, nullptr, nullptr),
                  ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegDeleteKeyW(handle, u"Child"), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegDeleteTreeW(handle, nullptr), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegCloseKey(handle), ERROR_INVALID_HANDLE);
    }
    EXPECT_EQ(RegCloseKey(HKEY_CLASSES_ROOT), ERROR_SUCCESS) << "closing a predefined key does nothing";
    // The Key closed above takes a fresh handle here.
    EXPECT_EQ(Open(HKEY_CLASSES_ROOT, u"Closed", key), ERROR_SUCCESS);
    // A null output pointer is refused.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Closed", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(Win32Registry, AnUnavailableOrReplacedStoreAnswersAnError) {
    Key key, child;
    ASSERT_EQ(Create(HKEY_CLASSES_ROOT, u"Store", key), ERROR_SUCCESS);
    // The store is closed while key still holds an open handle.
    registry::CloseStore();
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key.Get(), u"", nullptr, nullptr, nullptr, &size), ERROR_REGISTRY_IO_FAILED);
    EXPECT_EQ(Open(HKEY_CLASSES_ROOT, u"Store", child), ERROR_REGISTRY_IO_FAILED);
    EXPECT_EQ(SetText(HKEY_CLASSES_ROOT, u"Name", u"v"), ERROR_REGISTRY_IO_FAILED);

    // The new store starts empty, which is why "Store" is not found in it.
    registry::OpenInMemoryStore();
    EXPECT_EQ(RegQueryValueExW(key.Get(), u"", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED)
        << "a handle of the closed store never reaches the new one";
    EXPECT_EQ(Create(key.Get(), u"Child", child), ERROR_KEY_DELETED);
    EXPECT_EQ(Open(HKEY_CLASSES_ROOT, u"Store", child), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Create(HKEY_CLASSES_ROOT, u"Store", child), ERROR_SUCCESS)
        << "the predefined keys follow the store";
}

// These are evaluated at compile time. 0 stays S_OK, and a nonzero code gets the failure bit and
// the Win32 facility, so 2 becomes 0x80070002 and 0x12345 becomes 0x80072345.
static_assert(HRESULT_FROM_WIN32(ERROR_SUCCESS) == S_OK);
static_assert(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) == MakeHresult(0x80070002u));
static_assert(HRESULT_FROM_WIN32(0x12345) == MakeHresult(0x80072345u), "only the low 16 bits are kept");

} // namespace
