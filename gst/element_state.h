// What a zeldcamsrc element keeps besides its GObject: its properties, the camera stream once
// started, the colour-balance channels, and the counters of what it handed on.
#pragma once

#include <gst/video/colorbalance.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "gst/caps_mapping.h"
#include "zeldcam/zeldcam.h"

namespace zeldcam::gst {

// Control settings asked for through properties; applied when the camera starts and at once while
// it runs. Nothing means "leave the camera's own".
struct ControlRequests {
    std::optional<double> exposure; // seconds
    std::optional<int> gain;        // the camera's raw gain value
    std::optional<bool> autoExposure;
    std::optional<bool> autoGain;
    bool overlay = false;
};

struct ElementState {
    // Properties (set from the application thread; read when the camera starts).
    std::string camera = "color-f7";
    std::string stateDir;
    ControlRequests controls;

    // guards system, device, stream and channels against the application thread's property and
    // balance calls while the streaming thread reads frames (which does not take it: the stream only
    // goes away once the streaming thread has stopped).
    std::mutex lock;
    std::unique_ptr<System> system; // the camera's stack, from the first start until NULL
    Camera* device = nullptr;       // system's camera
    std::unique_ptr<Stream> stream; // the open pin
    GList* channels = nullptr;      // GstColorBalanceChannel, one reference each; kept until NULL

    // Set by set_caps, read by the streaming thread.
    std::optional<RangeChoice> opened; // what the pin was opened with
    uint32_t outputStride = 0;         // bytes a row of the downstream buffer
    uint32_t outputBytes = 0;

    // The element is PLAYING: a pin opened now (a live source negotiates after PLAYING) runs at once.
    bool playing = false; // guarded by lock

    // The streaming thread's counters.
    std::atomic<bool> flushing{false};
    int64_t lastDropCount = 0;
    uint64_t processed = 0;
};

} // namespace zeldcam::gst
