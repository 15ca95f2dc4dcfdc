// Where a library the stack loads while it runs (the page server, the imaging plug-in) lies, in the
// build tree and once installed, so that neither needs an environment variable.
#pragma once

#include <string>

namespace zeldcam::app {

// The library `fileName`: the path the environment variable `override` names if set; else the
// first that exists of the build tree's lib/ beside the program, the installed private library
// folder (reached from the program's bin/ or from the GStreamer plug-in folder), the build's own
// copy `buildPath`.
std::string RuntimeLibraryPath(const char* override, const char* fileName, const char* buildPath);

} // namespace zeldcam::app
