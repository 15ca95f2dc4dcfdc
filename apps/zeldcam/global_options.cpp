/*
 * Chooses the state directory: ZELDCAM_STATE_DIR as given, else XDG_STATE_HOME plus "/zeldcam",
 * else .local/state/zeldcam under HOME or the current directory; empty variables count as unset.
 */
#include "apps/zeldcam/global_options.h"

#include <cstdlib>

namespace zeldcam::app {

std::string DefaultStateDir() {
    if (const char* dir = std::getenv("ZELDCAM_STATE_DIR"); dir && *dir)
        return dir;
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg)
        return std::string(xdg) + "/zeldcam";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/state/zeldcam";
}

} // namespace zeldcam::app
