// Options every subcommand shares.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zeldcam/system.h"

namespace zeldcam::app {

struct GlobalOptions {
    std::vector<std::string> cameras;                    // built-in profile names or JSON paths
    std::string stateDir;                                // where camera settings are kept
    uint64_t maxDmaBuffer = SystemOptions{}.maxDmaBuffer; // the host controller's largest DMA buffer, bytes

    // The cameras to simulate: the chosen ones, or the default colour camera.
    std::vector<std::string> Cameras() const {
        return cameras.empty() ? std::vector<std::string>{"color-f7"} : cameras;
    }
};

} // namespace zeldcam::app
