// `zeldcam cameras`: what the stack learned of each simulated camera.
#pragma once

#include <CLI/CLI.hpp>

#include "apps/zeldcam/global_options.h"

namespace zeldcam::app {
void AddCamerasCommand(CLI::App& app, const GlobalOptions& options);
}
