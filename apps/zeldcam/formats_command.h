// `zeldcam formats`: the data ranges each camera's capture pin publishes, and a range's
// frame-interval list.
#pragma once

#include <CLI/CLI.hpp>

#include "apps/zeldcam/global_options.h"

namespace zeldcam::app {
void AddFormatsCommand(CLI::App& app, const GlobalOptions& options);
} // namespace zeldcam::app
