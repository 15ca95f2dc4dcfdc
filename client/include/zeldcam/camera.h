// One camera of a System: who it is, what it publishes, its controls by name, and streams of its
// frames.
//
// Threads: a control may be read or set from one thread while another takes frames from a stream;
// opening and destroying streams happen on one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zeldcam/formats.h"
#include "zeldcam/stream.h"

namespace zeldcam {

namespace detail {
class CameraCore;
}

// Who a camera is, as the driver read it.
struct CameraIdentity {
    size_t index = 0;    // the camera's place in its System
    std::string profile; // the simulated camera's profile (a built-in name or a file)
    std::string vendor, model, description;
    uint64_t eui64 = 0; // the unique id from the configuration ROM
    uint64_t serial = 0;
    uint32_t nodeVendorId = 0;
    uint32_t firmwareVersion = 0;
    bool started = false;    // the driver started the camera; a camera that did not offers nothing
    int32_t startStatus = 0; // why it did not (an NT status)
};

enum class ControlType { Integer, Float, Boolean, Button };
// "int", "float", "bool" or "button", as the command line and its JSON name them.
std::string ControlTypeName(ControlType type);
// How a value is set: keeping the control's mode, or switching it.
enum class ControlMode { Keep, Manual, Automatic, OnePush };

// A control as it is now. Names are the command line's: brightness, gain, gain_db, exposure,
// exposure_abs, white_balance_u, trigger, overlay, ...
struct ControlInfo {
    std::string name;
    ControlType type = ControlType::Integer;
    std::string unit; // "s", "dB", "us", "log2 s" or empty
    double value = 0, minimum = 0, maximum = 0, step = 1, defaultValue = 0;
    bool automatic = false;  // in automatic mode now
    bool canAuto = false;    // offers automatic mode
    bool canOnePush = false; // offers one-push adjustment
    bool absolute = false;   // a value in physical units
    bool inactive = false;   // present, but automatic mode rules the value
};

class Camera {
public:
    ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    const CameraIdentity& identity() const;
    const std::vector<Format>& formats() const;
    // The frame intervals (100 ns, shortest first) format `format` runs at with frames of `size`;
    // empty when the driver lists none there.
    std::vector<int64_t> IntervalsAt(uint32_t format, Size size) const;
    // The same list as the driver answers it, in its order. Throws Error (Driver, with the status)
    // when the driver lists none there.
    std::vector<int64_t> FrameIntervals(uint32_t format, Size size) const;

    // Every control the camera offers, in a fixed order; one by name (nothing when the camera has
    // no such control).
    std::vector<ControlInfo> controls() const;
    std::optional<ControlInfo> control(const std::string& name) const;
    // Sets a control. Throws Error: Request for an unknown name, a control the camera lacks, a value
    // out of range or a mode the control does not have; Driver when the driver refuses it.
    void SetControl(const std::string& name, double value, ControlMode mode = ControlMode::Keep);
    // The control in physical units to set instead of `name`, when the camera runs the feature in
    // absolute mode and so does not use an integer value of it (gain: gain_db); nothing otherwise.
    std::optional<std::string> AbsoluteInstead(const std::string& name) const;
    // Every control name the library knows, offered or not.
    static std::vector<std::string> ControlNames();

    // Opens a stream on the format the request names (the first of its FourCC that holds its size,
    // else the camera's first), checked as the command line checks it and negotiated by the driver's
    // data intersection; it waits paused. Throws Error: Request when the camera offers no such
    // format, the size is off the format's steps or the format does not run at the rate; Driver
    // when the driver refuses. One stream per camera at a time.
    std::unique_ptr<Stream> OpenStream(const StreamRequest& request);

    // The capture filter as a COM IUnknown*, for hosting the camera's property pages (the viewer's
    // property frame). Valid while the camera lives; no reference is added.
    void* PropertyPageObject() const;

private:
    friend class System;
    explicit Camera(std::unique_ptr<detail::CameraCore> core);
    std::unique_ptr<detail::CameraCore> core_;
};

} // namespace zeldcam
