/*
 * Implements `zeldcam settings`. For each selected profile it derives the hardware key path from
 * the camera's EUI-64, reads that key's values and its Settings subkey, deletes the key with
 * --reset, and prints text or JSON. RunSettings runs in order: build the camera list, open the
 * store only if its file exists, read (and delete) per camera, close, print. A store failure stops
 * the loop and empties the list, so no partial data is shown, and the exit status becomes
 * kStoreUnavailable.
 */
#include "apps/zeldcam/settings_command.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <nlohmann/json.hpp>

#include "apps/zeldcam/json_text.h"
#include "client/src/registry_session.h"
#include "apps/zeldcam/stack_internals.h"
#include "platform/registry/device_keys.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "platform/win32/utf16_text.h"
#include "sim/camera_profile.h"

namespace zeldcam::app {
namespace {

constexpr const char* kSettingsKey = "Settings";

// What the store holds for one camera.
struct CameraSettings {
    std::string profile;
    uint64_t eui64 = 0;
    std::string key;                             // the hardware key's path
    std::vector<registry::StoredValue> values;   // of the hardware key itself
    std::vector<registry::StoredValue> settings; // of its "Settings" subkey
    bool stored = false;                         // the hardware key exists
};

// Where the store stands.
struct StoreReport {
    std::string path;
    bool ok = true;
    std::string error;
};

// Gives upper-case digits zero-padded to `digits` with a 0x prefix; Hex(0x1A, 8) is "0x0000001A".
// The 24-byte buffer holds "0x", 16 digits and the terminator.
std::string Hex(uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof(text), "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

std::string TypeName(ULONG type) {
    switch (type) {
    case REG_NONE:
        return "REG_NONE";
    case REG_SZ:
        return "REG_SZ";
    case REG_BINARY:
        return "REG_BINARY";
    case REG_DWORD:
        return "REG_DWORD";
    default:
        // Any other type is shown as its number in eight hex digits.
        return Hex(type, 8);
    }
}

// Writes two upper-case digits per byte in order with no separator, so {0x0A, 0xFF} gives "0AFF"
// and empty data gives "".
std::string HexBytes(const std::vector<uint8_t>& data) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t byte : data) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

// REG_SZ data as text, up to its terminator; nothing when it is no UTF-16 text.
std::optional<std::string> TextOf(const std::vector<uint8_t>& data) {
    // An odd byte count cannot hold whole UTF-16 code units.
    if (data.size() % 2 != 0)
        return std::nullopt;
    std::u16string text(data.size() / 2, u'\0');
    std::memcpy(text.data(), data.data(), data.size());
    // Keeps the text up to the first NUL; with no NUL, find returns npos and substr keeps it all.
    return Utf16ToUtf8(text.substr(0, text.find(u'\0')));
}

// A REG_DWORD of four bytes as a number, REG_SZ as text, anything else as hexadecimal text.
nlohmann::json ValueJson(const registry::StoredValue& value) {
    // A REG_DWORD whose data is not exactly four bytes falls through to hex text.
    if (value.type == REG_DWORD && value.data.size() == sizeof(ULONG)) {
        ULONG number;
        std::memcpy(&number, value.data.data(), sizeof(number));
        return number;
    }
    if (value.type == REG_SZ)
        if (std::optional<std::string> text = TextOf(value.data))
            return *text;
    return HexBytes(value.data);
}

// A DWORD as a person reads it: hexadecimal (the driver stores register words) and decimal; a value
// whose name ends in "Abs" also as the single-precision value its bits hold.
std::string DwordText(const std::string& name, ULONG number) {
    char text[80];
    std::snprintf(text, sizeof(text), "0x%08X (%u)", number, number);
    std::string shown = text;
    // The check needs more than three characters, so a name of just "Abs" does not count. For
    // "GainAbs" holding 0x3F800000, the line ends in " = 1".
    if (name.size() > 3 && name.compare(name.size() - 3, 3, "Abs") == 0) {
        std::snprintf(text, sizeof(text), " = %g", double(std::bit_cast<float>(number)));
        shown += text;
    }
    return shown;
}

std::string ValueText(const registry::StoredValue& value) {
    const nlohmann::json json = ValueJson(value);
    // Only the four-byte REG_DWORD case of ValueJson yields a number, so get<ULONG> gets what it
    // was given.
    if (json.is_number())
        return DwordText(value.name, json.get<ULONG>());
    // Quotes mark decoded text only; a REG_SZ that fails to decode prints as bare hex.
    return value.type == REG_SZ && TextOf(value.data) ? "\"" + json.get<std::string>() + "\""
                                                      : json.get<std::string>();
}

// Names come from a file: text that is not UTF-8 is shown with replacement characters, never refused.
std::string Dump(const nlohmann::json& json) {
    return JsonText(json);
}

// Fills `camera` from the store; false when the store fails.
bool ReadCamera(CameraSettings& camera) {
    registry::KeyContents key;
    NTSTATUS status = registry::ListSubtree(camera.key, key);
    // A missing hardware key is no failure; camera.stored stays false.
    if (status == STATUS_OBJECT_NAME_NOT_FOUND)
        return true;
    if (!NT_SUCCESS(status))
        return false;
    camera.stored = true;
    camera.values = key.values;
    registry::KeyContents settings;
    // A missing Settings subkey also counts as success, leaving camera.settings empty.
    status = registry::ListSubtree(camera.key + "\\" + kSettingsKey, settings);
    if (NT_SUCCESS(status))
        camera.settings = settings.values;
    return NT_SUCCESS(status) || status == STATUS_OBJECT_NAME_NOT_FOUND;
}

nlohmann::json ValuesJson(const std::vector<registry::StoredValue>& values) {
    nlohmann::json list = nlohmann::json::array();
    for (const registry::StoredValue& value : values)
        list.push_back({{"name", value.name}, {"type", TypeName(value.type)}, {"value", ValueJson(value)}});
    return list;
}

void PrintJson(const SettingsRequest& request, const StoreReport& store,
               const std::vector<CameraSettings>& cameras, std::ostream& out) {
    nlohmann::json list = nlohmann::json::array();
    for (const CameraSettings& camera : cameras) {
        nlohmann::json entry = {{"profile", camera.profile},
                                {"eui64", Hex(camera.eui64, 16)},
                                {"key", camera.key},
                                {"values", ValuesJson(camera.values)},
                                {"settings", ValuesJson(camera.settings)}};
        // "removed" appears only with --reset. It is true when the key existed, which is exactly
        // when RunSettings deleted it.
        if (request.reset)
            entry["removed"] = camera.stored;
        list.push_back(entry);
    }
    // The store's error field is always written, empty when the store is fine.
    out << Dump({{"state_dir", request.stateDir},
                 {"store",
                  {{"path", store.path}, {"status", store.ok ? "ok" : "error"}, {"error", store.error}}},
                 {"cameras", list}})
        << "\n";
}

void PrintValues(const std::vector<registry::StoredValue>& values, const std::string& prefix,
                 std::ostream& out) {
    // Names are padded to 28 columns and types to 10; an empty value name shows as "(default)".
    // The subkey's values carry the "Settings\" prefix.
    for (const registry::StoredValue& value : values)
        out << "  " << std::left << std::setw(28) << prefix + (value.name.empty() ? "(default)" : value.name)
            << " " << std::setw(10) << TypeName(value.type) << " " << ValueText(value) << "\n";
}

void PrintText(const SettingsRequest& request, const std::vector<CameraSettings>& cameras,
               std::ostream& out) {
    for (const CameraSettings& camera : cameras) {
        out << "camera " << camera.profile << " (EUI-64 " << Hex(camera.eui64, 16) << "), key " << camera.key
            << "\n";
        if (!camera.stored) {
            out << "  no stored settings\n";
            continue;
        }
        if (request.reset)
            out << "  removed:\n";
        PrintValues(camera.values, "", out);
        PrintValues(camera.settings, std::string(kSettingsKey) + "\\", out);
        if (camera.values.empty() && camera.settings.empty())
            out << "  (an empty key)\n";
    }
}

// Opens the store for reading or resetting. A store that does not exist yet holds nothing, and is not
// created just to be looked at.
StoreReport OpenStore(const std::string& stateDir, bool& exists) {
    // `exists` is false both when the file is absent and when std::filesystem::exists fails;
    // either way the store stays ok and unopened.
    StoreReport store;
    store.path = RegistryStorePath(stateDir);
    std::error_code error;
    exists = std::filesystem::exists(store.path, error);
    if (exists && !registry::OpenStore(store.path)) {
        store.ok = false;
        store.error = registry::LastError();
    }
    return store;
}

} // namespace

int RunSettings(const SettingsRequest& request, std::ostream& out, std::ostream& err) {
    std::vector<CameraSettings> cameras;
    for (const std::string& profile : request.cameras) {
        // LoadProfile may throw here, before the store is touched.
        const sim::CameraProfile loaded = sim::LoadProfile(profile);
        CameraSettings camera;
        camera.profile = loaded.name;
        camera.eui64 = loaded.Eui64();
        camera.key = registry::DeviceInstancePath(camera.eui64);
        cameras.push_back(camera);
    }

    bool exists = false;
    StoreReport store = OpenStore(request.stateDir, exists);
    for (CameraSettings& camera : cameras) {
        // With no store to read, the remaining cameras keep stored false and print as having no
        // stored settings.
        if (!exists || !store.ok)
            break;
        // The || and && short-circuit, so the key is deleted only after it was read successfully
        // and found to exist.
        if (!ReadCamera(camera) ||
            (request.reset && camera.stored && !NT_SUCCESS(registry::DeleteSubtree(camera.key)))) {
            store.ok = false;
            store.error = registry::LastError();
        }
    }
    // The store is closed before anything is printed, whether or not reading succeeded.
    registry::CloseStore();
    if (!store.ok)
        cameras.clear(); // nothing about them can be told

    if (request.json) {
        PrintJson(request, store, cameras, out);
    } else {
        out << "store: " << store.path << (exists ? "" : " (not created yet)") << "\n";
        PrintText(request, cameras, out);
    }
    if (store.ok)
        return 0;
    // In JSON mode the error appears only in the store's "error" field.
    if (!request.json)
        err << "zeldcam: the settings store cannot be used: " << store.error << "\n";
    return kStoreUnavailable;
}

void AddSettingsCommand(CLI::App& app, const GlobalOptions& options) {
    CLI::App* command = app.add_subcommand(
        "settings", "Show the settings the registry keeps for each camera (values and its \"Settings\" key)");
    // Shared so the request outlives this function: the flags write into it at parse time, and the
    // callback reads it later.
    auto request = std::make_shared<SettingsRequest>();
    command->add_flag("--json", request->json, "Print JSON for scripts");
    command->add_flag("--reset", request->reset,
                      "Forget the selected cameras' stored settings (asks nothing)");
    // `options` is captured by reference and must outlive parsing. Cameras and state directory are
    // read in the callback, once all options are parsed.
    command->callback([&options, request] {
        request->cameras = options.Cameras();
        request->stateDir = options.stateDir;
        // A non-zero status is raised as CLI::RuntimeError, which carries it out as the exit code.
        if (const int status = RunSettings(*request, std::cout, std::cerr); status != 0)
            throw CLI::RuntimeError(status);
    });
}

} // namespace zeldcam::app
