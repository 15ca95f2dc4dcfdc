// `zeldcam profile`: the simulated cameras' profiles — list the built-in ones, check profile files,
// and show the registers a profile defines as a driver would read them at power-up.
#pragma once

#include <CLI/CLI.hpp>

namespace zeldcam::app {

// Exit status of `profile check` when a profile is refused.
inline constexpr int kProfileRefused = 2;

void AddProfileCommand(CLI::App& app);

} // namespace zeldcam::app
