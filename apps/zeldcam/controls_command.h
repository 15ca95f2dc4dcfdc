// `zeldcam controls [get NAME... | set NAME=VALUE...]`: each camera's controls by name.
#pragma once

#include <CLI/CLI.hpp>

#include "apps/zeldcam/global_options.h"

namespace zeldcam::app {

void AddControlsCommand(CLI::App& app, const GlobalOptions& options);

} // namespace zeldcam::app
