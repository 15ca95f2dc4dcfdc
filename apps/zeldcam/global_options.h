// Options every subcommand shares.
#pragma once

#include <string>
#include <vector>

namespace zeldcam::app {

struct GlobalOptions {
    std::vector<std::string> cameras; // built-in profile names or JSON paths
    std::string stateDir;             // where camera settings are kept

    // The cameras to simulate: the chosen ones, or the default colour camera.
    std::vector<std::string> Cameras() const {
        return cameras.empty() ? std::vector<std::string>{"color-f7"} : cameras;
    }
};

// $ZELDCAM_STATE_DIR, else $XDG_STATE_HOME/zeldcam, else ~/.local/state/zeldcam.
std::string DefaultStateDir();

}  // namespace zeldcam::app
