// A camera's controls as a person names them (brightness, exposure_abs, gain_db, trigger, ...),
// read and changed through the capture filter's property interfaces exactly as an application
// does: the standard camera and video interfaces, and IKsPropertySet for the maker's sets.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/streamclass/capture_filter.h"

namespace zeldcam::app {

enum class ControlType { Integer, Float, Boolean, Button };

// What a control is now.
struct ControlState {
    std::string name;
    ControlType type = ControlType::Integer;
    std::string unit; // "s", "dB", "us", "log2 s" or empty
    double value = 0, minimum = 0, maximum = 0, step = 1, defaultValue = 0;
    bool automatic = false;  // in automatic mode now
    bool canAuto = false;    // offers automatic mode
    bool canOnePush = false; // offers one-push adjustment
    bool absolute = false;   // a value in physical units
    bool inactive = false;   // present, but its value does not rule (automatic mode)
};

// How a value is to be set.
enum class ControlMode { Keep, Manual, Automatic, OnePush };

class CameraControls {
public:
    // Takes a reference on the filter for its life.
    explicit CameraControls(streamclass::CaptureFilter* filter);
    ~CameraControls();
    CameraControls(const CameraControls&) = delete;
    CameraControls& operator=(const CameraControls&) = delete;

    // Every control the camera offers, in a fixed order.
    std::vector<ControlState> List();
    // One control by name; nothing when the camera does not offer it (or no such name).
    std::optional<ControlState> Get(const std::string& name);
    // Sets a control. Empty on success, else a message for a person (the camera is unchanged).
    std::string Set(const std::string& name, double value, ControlMode mode);
    // The absolute control to use instead when an integer value of `name` would go unused: the
    // driver runs every feature that has physical units in absolute mode from start-up on, and
    // there the camera takes only the absolute value. Nothing for every other control.
    std::optional<std::string> AbsoluteInstead(const std::string& name);

    // Every name the table knows, offered or not.
    static std::vector<std::string> Names();

private:
    streamclass::CaptureFilter* filter_;
};

std::string ControlTypeName(ControlType type);

} // namespace zeldcam::app
