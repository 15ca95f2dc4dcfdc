// The stack a client talks to: where its cameras live, and the cameras.
//
// Today that is the embedded stack, started in this process: the simulated 1394 bus with the
// cameras the options name, the driver with one device per camera, and the registry it keeps each
// camera's settings in. Streams and frames must go before their System.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zeldcam/camera.h"

namespace zeldcam {

namespace detail {
class SystemCore;
}

struct SystemOptions {
    // Built-in profile names (bin-f7, color-f7, mono-fixed, yuv-fixed) or profile files; empty:
    // the default camera, color-f7.
    std::vector<std::string> cameras;
    std::string stateDir;                     // where settings are kept; empty: DefaultStateDir()
    uint64_t maxDmaBuffer = 16 * 1024 * 1024; // the host controller's largest DMA buffer, bytes
    bool unpaced = false; // the bus carries packets as fast as they are taken, not at the frame rate
};

class System {
public:
    // Starts the stack and every camera. Throws Error (Request) for a profile that cannot be used;
    // a camera the driver could not start is listed with its status and offers nothing.
    static std::unique_ptr<System> Open(const SystemOptions& options = {});
    ~System(); // the driver stores each camera's settings as it shuts down
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    std::vector<CameraIdentity> cameras() const;
    // Camera `index` (throws Error for no such camera, or one that did not start).
    Camera& camera(size_t index);
    // What went wrong without stopping the stack (a settings store that could not be opened).
    const std::vector<std::string>& warnings() const;

    // $ZELDCAM_STATE_DIR, else $XDG_STATE_HOME/zeldcam, else ~/.local/state/zeldcam.
    static std::string DefaultStateDir();
    // The built-in camera profiles' names.
    static std::vector<std::string> BuiltInProfiles();

private:
    explicit System(std::unique_ptr<detail::SystemCore> core);
    std::unique_ptr<detail::SystemCore> core_;
};

} // namespace zeldcam
