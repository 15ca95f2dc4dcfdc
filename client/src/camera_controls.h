// A camera's controls as a person names them (brightness, exposure_abs, gain_db, trigger, ...),
// read and changed through the capture filter's property interfaces exactly as an application
// does: the standard camera and video interfaces, and IKsPropertySet for the maker's sets.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/streamclass/capture_filter.h"
#include "zeldcam/camera.h"

namespace zeldcam::stack {

// What became of a change: nothing to say on success; else why not, and whether the driver refused
// it (with its status) or the request was out of what the control takes.
struct ControlChange {
    std::string message;
    bool refusedByDriver = false;
    int32_t status = 0;
};

class CameraControls {
public:
    // Takes a reference on the filter for its life.
    explicit CameraControls(streamclass::CaptureFilter* filter);
    ~CameraControls();
    CameraControls(const CameraControls&) = delete;
    CameraControls& operator=(const CameraControls&) = delete;

    // Every control the camera offers, in a fixed order.
    std::vector<ControlInfo> List();
    // One control by name; nothing when the camera does not offer it (or no such name).
    std::optional<ControlInfo> Get(const std::string& name);
    // Sets a control. Empty on success, else a message for a person (the camera is unchanged).
    std::string Set(const std::string& name, double value, ControlMode mode);
    ControlChange Change(const std::string& name, double value, ControlMode mode);
    // The absolute control to use instead when an integer value of `name` would go unused: the
    // driver runs every feature that has physical units in absolute mode from start-up on, and
    // there the camera takes only the absolute value. Nothing for every other control.
    std::optional<std::string> AbsoluteInstead(const std::string& name);

    // Every name the table knows, offered or not.
    static std::vector<std::string> Names();

private:
    streamclass::CaptureFilter* filter_;
};


} // namespace zeldcam::stack
