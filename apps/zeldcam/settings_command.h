// `zeldcam settings`: what the registry holds for each selected camera under its hardware key,
// and `--reset` to forget it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "apps/zeldcam/global_options.h"

namespace zeldcam::app {

// Exit status when the store cannot be opened or read.
inline constexpr int kStoreUnavailable = 1;

struct SettingsRequest {
    std::vector<std::string> cameras; // profiles, as --camera gives them
    std::string stateDir;
    bool json = false;
    bool reset = false; // delete the cameras' hardware keys, reporting what they held
};

// Shows (or removes) the cameras' stored settings on `out`; a store that cannot be used is reported
// on `err` (text) or in the JSON. Returns 0 or kStoreUnavailable. Throws sim::ProfileError.
int RunSettings(const SettingsRequest& request, std::ostream& out, std::ostream& err);

void AddSettingsCommand(CLI::App& app, const GlobalOptions& options);

} // namespace zeldcam::app
