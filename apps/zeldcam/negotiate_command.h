// `zeldcam negotiate`: what the driver would do with one published range, without streaming.
#pragma once

#include <CLI/CLI.hpp>

#include "apps/zeldcam/global_options.h"

namespace zeldcam::app {
void AddNegotiateCommand(CLI::App& app, const GlobalOptions& options);
}
