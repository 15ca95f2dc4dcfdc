// "zeldcam settings": each camera's own key shown as the driver stored it, --reset scoped to the
// selected cameras, and a store that cannot be opened reported with exit status 1 and left alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unistd.h>

#include "client/src/registry_session.h"
#include "apps/zeldcam/stack_internals.h"
#include "apps/zeldcam/settings_command.h"
#include "platform/registry/device_keys.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "sim/camera_profile.h"

namespace zeldcam::app {
namespace {

namespace fs = std::filesystem;

// The size is a byte count. The const is cast away only because ZwSetValueKey takes a non-const
// data pointer.
NTSTATUS Set(HANDLE key, const char16_t* name, ULONG type, const void* data, ULONG size) {
    UNICODE_STRING text;
    RtlInitUnicodeString(&text, name);
    return ZwSetValueKey(key, &text, 0, type, const_cast<void*>(data), size);
}

class SettingsCommand : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zeldcam-settings-" + std::to_string(::getpid()));
        // The directory is removed but not created, so the later test can check that merely
        // listing creates nothing.
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Stores what the driver would for a camera: an identity value and a "Settings" subkey.
    void StoreAsTheDriverWould(const std::string& profile, ULONG brightness) {
        std::string error;
        // The store is opened here directly, in place of RunSettings, and is closed again at the
        // end so each later Run opens it on its own.
        ASSERT_TRUE(OpenRegistryStore(dir_.string(), error)) << error;
        DEVICE_OBJECT device{};
        // The device key follows from the profile's Eui64, so each profile writes under its own
        // instance path.
        registry::AssignDeviceKey(&device, registry::DeviceInstancePath(sim::LoadProfile(profile).Eui64()));
        HANDLE key = nullptr, settings = nullptr;
        ASSERT_EQ(IoOpenDeviceRegistryKey(&device, PLUGPLAY_REGKEY_DEVICE, KEY_ALL_ACCESS, &key),
                  STATUS_SUCCESS);
        const char16_t vendor[] = u"Orvex";
        const uint8_t raw[] = {0x01, 0xAB};
        // sizeof(vendor) includes the terminating null char16_t.
        EXPECT_EQ(Set(key, u"VendorName", REG_SZ, vendor, sizeof(vendor)), STATUS_SUCCESS);
        EXPECT_EQ(Set(key, u"Raw", REG_BINARY, raw, sizeof(raw)), STATUS_SUCCESS);
        UNICODE_STRING name;
        RtlInitUnicodeString(&name, u"Settings");
        OBJECT_ATTRIBUTES attributes;
        InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, key,
                                   nullptr);
        ASSERT_EQ(
            ZwCreateKey(&settings, KEY_ALL_ACCESS, &attributes, 0, nullptr, REG_OPTION_NON_VOLATILE, nullptr),
            STATUS_SUCCESS);
        EXPECT_EQ(Set(settings, u"Brightness", REG_DWORD, &brightness, sizeof(brightness)), STATUS_SUCCESS);
        // This is a REG_DWORD with only two bytes, which the listing must show as hex bytes rather
        // than as a number.
        EXPECT_EQ(Set(settings, u"Short", REG_DWORD, raw, sizeof(raw)), STATUS_SUCCESS);
        ZwClose(settings);
        ZwClose(key);
        // The key is forgotten and the store closed, so no handle or open store carries over into
        // RunSettings.
        registry::ForgetDeviceKey(&device);
        registry::CloseStore();
    }

    int Run(std::vector<std::string> cameras, bool json, bool reset = false) {
        out_.str("");
        err_.str("");
        // The fields are, in order: cameras, state directory, JSON output and reset.
        return RunSettings(SettingsRequest{std::move(cameras), dir_.string(), json, reset}, out_, err_);
    }

    // This parses whatever the last Run wrote, so calling it twice in a row reads the same output.
    nlohmann::json Json() const { return nlohmann::json::parse(out_.str()); }

    fs::path dir_;
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(SettingsCommand, ShowsEachCamerasOwnKeyAndResetsOnlyTheSelectedOnes) {
    StoreAsTheDriverWould("color-f7", 300);
    StoreAsTheDriverWould("mono-fixed", 12);

    ASSERT_EQ(Run({"color-f7", "mono-fixed"}, true), 0) << err_.str();
    const nlohmann::json shown = Json();
    EXPECT_EQ(shown["store"]["status"], "ok");
    // The store file lies directly in the state directory passed to Run.
    EXPECT_EQ(shown["store"]["path"], (dir_ / "registry.sqlite3").string());
    const nlohmann::json& color = shown["cameras"][0];
    EXPECT_EQ(color["key"], "Enum\\1394\\000A47110B2C0042");
    // Values sit on the camera's key itself and settings in its Settings subkey. Binary data
    // appears as uppercase hex.
    EXPECT_EQ(color["values"],
              nlohmann::json::parse(R"([{"name": "Raw", "type": "REG_BINARY", "value": "01AB"},
        {"name": "VendorName", "type": "REG_SZ", "value": "Orvex"}])"));
    EXPECT_EQ(color["settings"],
              nlohmann::json::parse(R"([{"name": "Brightness", "type": "REG_DWORD", "value": 300},
        {"name": "Short", "type": "REG_DWORD", "value": "01AB"}])"))
        << "a DWORD of other than four bytes is shown as its bytes";
    EXPECT_EQ(shown["cameras"][1]["settings"][0]["value"], 12);

    ASSERT_EQ(Run({"color-f7"}, false), 0);
    EXPECT_NE(out_.str().find("Settings\\Brightness"), std::string::npos) << out_.str();
    EXPECT_NE(out_.str().find("\"Orvex\""), std::string::npos) << out_.str();

    // A reset in JSON marks the camera as removed and still lists the settings it removed.
    ASSERT_EQ(Run({"color-f7"}, true, true), 0);
    EXPECT_EQ(Json()["cameras"][0]["removed"], true);
    EXPECT_EQ(Json()["cameras"][0]["settings"][0]["value"], 300) << "what was removed";

    ASSERT_EQ(Run({"color-f7", "mono-fixed"}, false), 0);
    const std::string after = out_.str();
    // Only color-f7 was reset, so it shows no stored settings while mono-fixed keeps its
    // Brightness.
    EXPECT_NE(after.find("000A47110B2C0042\n  no stored settings"), std::string::npos) << after;
    EXPECT_NE(after.find("Settings\\Brightness"), std::string::npos) << "the other camera keeps its settings";
}

TEST_F(SettingsCommand, AStoreThatCannotBeOpenedIsReportedAndLeftAlone) {
    // With no store yet, listing still succeeds with status 0 and says so.
    ASSERT_EQ(Run({"color-f7"}, false), 0);
    EXPECT_NE(out_.str().find("not created yet"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_)) << "looking creates nothing";

    fs::create_directories(dir_);
    const fs::path store = dir_ / "registry.sqlite3";
    // A file that is not a database sits where the store belongs.
    std::ofstream(store) << "not a database, but someone's notes\n";
    EXPECT_EQ(Run({"color-f7"}, false), kStoreUnavailable);
    EXPECT_NE(err_.str().find(store.string() + ": file is not a database"), std::string::npos) << err_.str();
    // A reset is refused the same way, and its JSON reports the store's status as error together
    // with the path.
    EXPECT_EQ(Run({"color-f7"}, true, true), kStoreUnavailable);
    EXPECT_EQ(Json()["store"]["status"], "error");
    EXPECT_NE(Json()["store"]["error"].get<std::string>().find(store.string()), std::string::npos);

    std::ifstream in(store);
    // Neither run changed the file's contents.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a database, but someone's notes\n");
}

// Cameras started one after another in one process (two GStreamer elements, a device probe beside a
// running element) share the store: the first to end must not close it under the other, and another
// state directory must not replace it.
TEST_F(SettingsCommand, SessionsShareOneStoreUntilTheLastEnds) {
    const std::string other = dir_.string() + "-other";
    std::ostringstream errors;
    // The first session is held on the heap so it can be ended explicitly, after the inner ones.
    auto first = std::make_unique<RegistrySession>(dir_.string(), errors);
    {
        RegistrySession second(dir_.string(), errors);
        // A session for another directory while one is open is refused with a message naming the
        // open directory. It neither opens nor creates anything there.
        RegistrySession elsewhere(other, errors);
        EXPECT_NE(errors.str().find("the settings of " + dir_.string() + " are open in this process"),
                  std::string::npos)
            << errors.str();
        // The store stays the one for dir_ despite the refused session.
        EXPECT_EQ(registry::StorePath(), RegistryStorePath(dir_.string()));
    }
    // Both inner sessions have ended by now, yet the store stays open while the first session
    // lives.
    EXPECT_TRUE(registry::Available()) << "the first session still uses the store";
    EXPECT_EQ(registry::StorePath(), RegistryStorePath(dir_.string()));
    first.reset();
    // Ending the last session closes the store.
    EXPECT_FALSE(registry::Available());
    EXPECT_FALSE(fs::exists(other)) << "the refused session made nothing";
}

} // namespace
} // namespace zeldcam::app
