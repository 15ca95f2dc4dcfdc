// `zeldcam pages [register | unregister | list]`: the property-page server's registration, the
// classes the registry lists, and the property frame with the three pages for a camera's capture
// filter, shown on the display or captured to PNG files.
#pragma once

#include <CLI/CLI.hpp>
#include <ostream>
#include <string>

#include "apps/zeldcam/global_options.h"

namespace zeldcam::app {

enum class PagesAction { Open, Register, Unregister, List };

struct PagesRequest {
    PagesAction action = PagesAction::Open;
    bool json = false;         // list
    std::string screenshotDir; // open: one PNG per page instead of an interactive frame
    size_t node = 0;           // open: the camera
};

inline constexpr int kPagesFailed = 1;
inline constexpr int kPagesRefused = 2;

int RunPages(const GlobalOptions& global, const PagesRequest& request, std::ostream& out, std::ostream& err);

void AddPagesCommand(CLI::App& app, const GlobalOptions& options);

} // namespace zeldcam::app
