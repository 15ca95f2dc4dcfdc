// Options every subcommand shares.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zeldcam::app {

// The host controller's largest DMA buffer unless --max-dma-buffer says otherwise.
inline constexpr uint64_t kDefaultMaxDmaBuffer = 16 * 1024 * 1024;

struct GlobalOptions {
    std::vector<std::string> cameras;             // built-in profile names or JSON paths
    std::string stateDir;                         // where camera settings are kept
    uint64_t maxDmaBuffer = kDefaultMaxDmaBuffer; // the host controller's largest DMA buffer, bytes

    // The cameras to simulate: the chosen ones, or the default colour camera.
    std::vector<std::string> Cameras() const {
        return cameras.empty() ? std::vector<std::string>{"color-f7"} : cameras;
    }
};

// $ZELDCAM_STATE_DIR, else $XDG_STATE_HOME/zeldcam, else ~/.local/state/zeldcam.
std::string DefaultStateDir();

} // namespace zeldcam::app
