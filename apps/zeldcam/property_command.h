// `zeldcam property get|set|support SET ID ...`: raw property requests and what they did.
#pragma once

#include <CLI/CLI.hpp>

#include "apps/zeldcam/global_options.h"

namespace zeldcam::app {

void AddPropertyCommand(CLI::App& app, const GlobalOptions& options);

} // namespace zeldcam::app
