// zeldcam capture: negotiates a format, opens the capture pin, receives frames and writes them.
#pragma once

#include <CLI/CLI.hpp>

#include "apps/zeldcam/global_options.h"

namespace zeldcam::app {

void AddCaptureCommand(CLI::App& app, const GlobalOptions& options);

} // namespace zeldcam::app
