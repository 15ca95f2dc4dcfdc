// The imaging-library plug-in's items of each camera, as a host application sees them: the
// plug-in loaded into the host stand-in, its items built over each camera's capture filter, and
// every element and interface read into plain values, set from text, saved and loaded.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/zeldcam/stack_internals.h"
#include "client/src/hresult_text.h"
#include "platform/mirolib/plugin_host.h"
#include "platform/streamclass/capture_filter.h"

namespace zeldcam::app {

// Where the plug-in is: $ZELDCAM_PLUGIN, else lib/libm4r_cam.so beside the program's bin folder,
// else where the build put it.
std::string PluginLibraryPath();


// One interface of an element, read now.
struct InterfaceState {
    std::string kind;          // "Range", "Switch", "AbsoluteValue", "Button", "MapStrings", "Hex"
    bool available = true;     // may be changed now (false while under automatic control)
    HRESULT readStatus = S_OK; // reading the value; on failure the numbers below mean nothing
    // The value: integers and switches (0/1) as doubles too.
    double value = 0;
    bool hasRange = false;
    double minimum = 0, maximum = 0, defaultValue = 0, step = 0;
    std::string unit; // AbsoluteValue only
    LONG scale = 0;   // AbsoluteValue: 1 decibels, 2 seconds
    std::string text; // MapStrings: the current text
};

struct ElementState {
    std::string name;
    std::string path; // ITEM.ELEMENT as `items set` takes it; "#2" marks the second of a name
    std::vector<InterfaceState> interfaces;
};

struct ItemState {
    std::string name;
    std::string id; // registry form
    std::vector<ElementState> elements;
};

// The plug-in's items of one camera, over its capture filter.
class CameraItems {
public:
    CameraItems(Mirolib::PluginHost& host, streamclass::CaptureFilter* filter);
    ~CameraItems();
    CameraItems(const CameraItems&) = delete;
    CameraItems& operator=(const CameraItems&) = delete;

    std::vector<ItemState> Read() const;
    // Sets ITEM.ELEMENT[.KIND] from text, each assignment in order. Every path and value is checked
    // before the first is applied; a value the camera refuses (or one under automatic control
    // then) stops there, and the message names the assignments already applied. Empty on success.
    std::string Set(const std::vector<std::pair<std::string, std::string>>& assignments);
    // The plug-in's text of one item (by name), or of all items wrapped in <items>. Empty with
    // `error` set when there is no such item or the save failed.
    std::string Save(const std::optional<std::string>& itemName, std::string& error) const;
    // Applies a text of Save: one <item>, or <items> holding several. Everything is checked before
    // anything is applied; empty on success, else a message (nothing changed).
    std::string Load(const std::string& text);

private:
    struct Assignment;
    // The interface an assignment is for, with its value checked; empty on success.
    std::string Resolve(const std::string& path, const std::string& value, Assignment& assignment) const;

    Mirolib::OpenedDevice device_;
};

} // namespace zeldcam::app
