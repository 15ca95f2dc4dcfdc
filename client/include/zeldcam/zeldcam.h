// libzeldcam: cameras, their controls and their frames through the zeldcam capture stack.
//
//   auto system = zeldcam::System::Open({.cameras = {"color-f7"}});
//   zeldcam::Camera& camera = system->camera(0);
//   camera.SetControl("brightness", 200);
//   auto stream = camera.OpenStream({.fourcc = "RGB3", .size = zeldcam::Size{640, 480}});
//   stream->Start();
//   if (auto frame = stream->Next(std::chrono::seconds(2))) { ... frame->data() ... }
#pragma once

#include "zeldcam/camera.h"
#include "zeldcam/error.h"
#include "zeldcam/formats.h"
#include "zeldcam/stream.h"
#include "zeldcam/system.h"
