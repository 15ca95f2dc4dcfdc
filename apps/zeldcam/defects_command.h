// `zeldcam defects [ACTION...]`: each camera's defect pixel list through the capture filter's
// property interface, as an application edits it. Actions run in order within one run (the
// simulated camera's memory lives as long as the run): list, set X,Y..., clear, save, load,
// show on|off, enable on|off.
#pragma once

#include <CLI/CLI.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "apps/zeldcam/global_options.h"

namespace zeldcam::app {

// Runs the actions on every camera; the exit status. Results go to `out`, messages to `err`.
int RunDefects(const GlobalOptions& global, const std::vector<std::string>& actions, bool json,
               std::ostream& out, std::ostream& err);

void AddDefectsCommand(CLI::App& app, const GlobalOptions& options);

} // namespace zeldcam::app
