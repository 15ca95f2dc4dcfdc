/*
 * Registers `zeldcam profile` and its three subcommands, each run by a CLI11 callback that holds
 * its parsed options in shared_ptrs. list loads every built-in profile by name to show its
 * summary. check loads each given file and reports the error it raises. registers builds a
 * simulated camera from one profile and reads back every register it defines. All output goes to
 * standard output, as aligned text or as JSON.
 */
#include "apps/zeldcam/profile_command.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <nlohmann/json.hpp>

#include "apps/zeldcam/json_text.h"
#include "client/src/simulated_system.h"
#include "apps/zeldcam/stack_internals.h"
#include "sim/camera.h"

namespace zeldcam::app {
namespace {

// Always ten characters, e.g. 31 gives "0x0000001F", which fits the 16-byte buffer with its
// terminator.
std::string Hex32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", value);
    return text;
}

void ListProfiles(bool json) {
    nlohmann::json profiles = nlohmann::json::array();
    size_t width = 0;
    std::vector<std::pair<std::string, std::string>> rows;
    for (const std::string& name : sim::BuiltinProfileNames()) {
        rows.emplace_back(name, sim::LoadProfile(name).summary);
        // The name column is padded to the longest name plus two: with names "a" and "abcd" every
        // summary starts at column 6.
        width = std::max(width, name.size());
    }
    if (json) {
        for (const auto& [name, summary] : rows)
            profiles.push_back({{"name", name}, {"summary", summary}});
        std::cout << JsonText(nlohmann::json{{"profiles", profiles}}) << "\n";
        return;
    }
    for (const auto& [name, summary] : rows)
        std::cout << std::left << std::setw(int(width) + 2) << name << summary << "\n";
}

// Each file: "ok" or why it is refused. Refusals make the exit status kProfileRefused.
void CheckProfiles(const std::vector<std::string>& files) {
    bool refused = false;
    // Each file is tried even after one is refused, so one run reports them all. Only ProfileError
    // is caught, and its text is printed as it stands; the refusal becomes exit status
    // kProfileRefused after the loop.
    for (const std::string& file : files) {
        try {
            sim::LoadProfile(file);
            std::cout << file << ": ok\n";
        } catch (const sim::ProfileError& error) {
            std::cout << error.what() << "\n";
            refused = true;
        }
    }
    if (refused)
        throw CLI::RuntimeError(kProfileRefused);
}

// The camera answers through its own register space, the path every bus read takes.
void ShowRegisters(const std::string& profile, bool json) {
    sim::Camera camera(sim::LoadProfile(profile));
    const std::vector<sim::RegisterReading> registers = camera.ReadRegisters();
    if (json) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        // A register whose read failed shows "fail" in place of its value: bare here, and with the
        // StatusName text in the table form.
        for (const sim::RegisterReading& r : registers)
            list.push_back({{"name", r.name},
                            {"address", Hex32(r.address)},
                            {"value", NT_SUCCESS(r.status) ? Hex32(r.value) : "fail"}});
        std::cout << JsonText(nlohmann::ordered_json{{"registers", list}}) << "\n";
        return;
    }
    // Starts at 4, the length of the "NAME" header, so the header fits its column; ADDRESS is 12
    // wide, the ten characters of Hex32 plus two spaces.
    size_t width = 4;
    for (const sim::RegisterReading& r : registers)
        width = std::max(width, r.name.size());
    std::cout << std::left << std::setw(int(width) + 2) << "NAME" << std::setw(12) << "ADDRESS"
              << "VALUE\n";
    for (const sim::RegisterReading& r : registers)
        std::cout << std::left << std::setw(int(width) + 2) << r.name << std::setw(12) << Hex32(r.address)
                  << (NT_SUCCESS(r.status) ? Hex32(r.value) : "fail (" + StatusName(r.status) + ")") << "\n";
}

} // namespace

void AddProfileCommand(CLI::App& app) {
    CLI::App* profile = app.add_subcommand("profile", "Simulated camera profiles: list, check, registers");
    // Exactly one of list, check or registers must follow `profile`.
    profile->require_subcommand(1);

    CLI::App* list = profile->add_subcommand("list", "Name and summary of each built-in profile");
    auto listJson = std::make_shared<bool>(false);
    list->add_flag("--json", *listJson, "Print JSON for scripts");
    list->callback([listJson] { ListProfiles(*listJson); });

    CLI::App* check = profile->add_subcommand(
        "check", "Check profile files: \"ok\" or the field at fault for each (exit status 2 if any fails)");
    auto files = std::make_shared<std::vector<std::string>>();
    check->add_option("FILE", *files, "Profile files")->required();
    check->callback([files] { CheckProfiles(*files); });

    CLI::App* registers = profile->add_subcommand(
        "registers", "The power-up value of every register a profile defines, as the driver would read it");
    auto name = std::make_shared<std::string>();
    auto registersJson = std::make_shared<bool>(false);
    registers->add_option("PROFILE", *name, "A built-in profile name or a JSON file")->required();
    registers->add_flag("--json", *registersJson, "Print JSON for scripts");
    registers->callback([name, registersJson] { ShowRegisters(*name, *registersJson); });
}

} // namespace zeldcam::app
