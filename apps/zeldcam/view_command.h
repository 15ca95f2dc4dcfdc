// `zeldcam view`: a live preview window over a camera's capture pin, with the camera's property
// pages a click away; `--frames N --screenshot FILE` renders the window after N frames and exits.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <ostream>
#include <string>

#include "apps/zeldcam/global_options.h"

namespace zeldcam::app {

struct ViewRequest {
    std::string format;        // FOURCC; empty: the camera's first range
    std::string size;          // WxH; empty: the range's own
    std::optional<double> fps; // empty: the range's own rate
    uint64_t frames = 0;       // with a screenshot: frames to wait for; alone: frames, then exit
    std::string screenshot;    // PNG of the whole window after `frames` frames
};

inline constexpr int kViewFailed = 1;
inline constexpr int kViewRefused = 2;
// Ctrl-C (or SIGTERM) closed the window, as it ends a capture.
inline constexpr int kViewInterrupted = 130;

// Runs the window on this thread until it is closed (or the frames asked for came). The final
// status line goes to `out` when the run ends by itself.
int RunView(const GlobalOptions& global, const ViewRequest& request, std::ostream& out, std::ostream& err);

void AddViewCommand(CLI::App& app, const GlobalOptions& options);

} // namespace zeldcam::app
