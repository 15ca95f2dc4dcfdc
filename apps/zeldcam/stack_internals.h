// The embedded stack's own types (the simulated system, the driver's negotiation steps, the capture
// filter's controls), for the commands that show what the library's public API does not offer:
// the driver's view of a camera, its negotiation, raw property requests with the bus traffic they
// caused, the plug-in's items, defects and settings.
#pragma once

namespace zeldcam::stack {}

namespace zeldcam::app {
using namespace zeldcam::stack;
} // namespace zeldcam::app
