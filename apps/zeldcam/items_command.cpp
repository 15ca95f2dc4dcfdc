/*
 * Runs the `items` command, which shows and changes the plug-in's Exposure and Gain items for each
 * simulated camera. RunItems loads the plug-in, surveys the bus and calls RunOnCamera for each
 * started camera, or for the one chosen camera when saving or loading. RunOnCamera opens a capture
 * filter, applies any set, save or load through CameraItems, then reads the items back. The result
 * is printed as aligned text, or added to one JSON array that is printed at the end. Messages
 * always go to the error stream, and their exit status is 1 for failures and 2 for refusals.
 */
#include "apps/zeldcam/items_command.h"

#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "apps/zeldcam/camera_items.h"
#include "apps/zeldcam/json_text.h"
#include "client/src/simulated_system.h"
#include "apps/zeldcam/stack_internals.h"
#include "platform/common/bounded_read.h"

namespace zeldcam::app {
namespace {

// Where the messages of the command go.
class Messages {
public:
    explicit Messages(std::ostream& err) : err_(err) {}
    // A refusal means the request cannot be done as written and gives status 2; a failure means
    // the stack could not do its part and gives status 1.
    int Refuse(const std::string& message) { return Report(message, kItemsRefused); }
    int Fail(const std::string& message) { return Report(message, kItemsFailed); }

private:
    int Report(const std::string& message, int status) {
        err_ << "zeldcam items: " << message << "\n";
        return status;
    }
    std::ostream& err_;
};

// Six significant digits with trailing zeros dropped: 12.5 prints as "12.5", 1/30 as "0.0333333",
// 1234567 as "1.23457e+06".
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.6g", value);
    return text;
}

// A failed read is checked first, so a value from a read that failed is never shown. A Switch
// shows as on or off, and a Button has no value. Every other kind shows its number, then its unit
// and quoted text when they are not empty.
std::string ValueText(const InterfaceState& state) {
    if (FAILED(state.readStatus)) {
        return "unreadable: " + HresultText(state.readStatus);
    }
    if (state.kind == "Switch") {
        return state.value != 0 ? "on" : "off";
    }
    if (state.kind == "Button") {
        return "(button)";
    }
    std::string text = Number(state.value);
    if (!state.unit.empty()) {
        text += " " + state.unit;
    }
    if (!state.text.empty()) {
        text += " \"" + state.text + "\"";
    }
    return text;
}

// Empty when the interface has no range. AbsoluteValue leaves out the step, so a gain range of 0
// to 48 in steps of 1 with default 0 prints "  (min 0, max 48, step 1, default 0)".
std::string RangeText(const InterfaceState& state) {
    if (!state.hasRange) {
        return "";
    }
    std::string text = "min " + Number(state.minimum) + ", max " + Number(state.maximum);
    if (state.kind != "AbsoluteValue") {
        text += ", step " + Number(state.step);
    }
    return "  (" + text + ", default " + Number(state.defaultValue) + ")";
}

void PrintItems(const std::vector<ItemState>& items, std::ostream& out) {
    if (items.empty()) {
        out << "  no items: the driver offers neither the exposure time in seconds nor the gain in dB\n";
    }
    for (const ItemState& item : items) {
        out << "  " << item.name << "  " << item.id << "\n";
        for (const ElementState& element : item.elements) {
            // Drops the item name and the one character after it, so under item Gain the path
            // Gain.Value gives the key Value.
            const std::string key = element.path.substr(item.name.size() + 1);
            bool first = true;
            for (const InterfaceState& state : element.interfaces) {
                char line[160];
                // Columns are padded to 16, 14 and 22 characters so that the rows line up, and the
                // key is printed only on an element's first interface row.
                std::snprintf(line, sizeof(line), "    %-16s %-14s %-22s", first ? key.c_str() : "",
                              state.kind.c_str(), ValueText(state).c_str());
                // An interface whose available flag is false is marked "[automatic]".
                std::string text = line + RangeText(state) + (state.available ? "" : "  [automatic]");
                // Trims the padding that is left when no range or mark follows. If the text is all
                // spaces, npos + 1 wraps to 0 and everything is erased.
                text.erase(text.find_last_not_of(' ') + 1);
                out << text << "\n";
                first = false;
            }
        }
    }
}

// Kind and available are always present. A failed read adds only the error text, with no value or
// range.
nlohmann::ordered_json InterfaceJson(const InterfaceState& state) {
    nlohmann::ordered_json json{{"kind", state.kind}, {"available", state.available}};
    if (FAILED(state.readStatus)) {
        json["error"] = HresultText(state.readStatus);
        return json;
    }
    // Integer kinds as integers, the absolute value as a real number.
    const bool real = state.kind == "AbsoluteValue";
    // Integer kinds are cast to int64_t, which drops any fraction. AbsoluteValue values go through
    // AsSingleWritten, so a float gain of 0.01 comes out as 0.01.
    const auto number = [real](double value) {
        return real ? nlohmann::ordered_json(AsSingleWritten(value))
                    : nlohmann::ordered_json(static_cast<int64_t>(value));
    };
    // A Switch becomes a JSON boolean, and a Button gets no value key.
    if (state.kind == "Switch") {
        json["value"] = state.value != 0;
    } else if (state.kind != "Button") {
        json["value"] = number(state.value);
    }
    if (state.hasRange) {
        json["min"] = number(state.minimum);
        json["max"] = number(state.maximum);
        json["default"] = number(state.defaultValue);
        if (!real) {
            json["step"] = number(state.step);
        }
    }
    if (state.kind == "AbsoluteValue") {
        json["unit"] = state.unit;
        json["scale"] = state.scale;
    }
    if (state.kind == "MapStrings") {
        json["text"] = state.text;
    }
    return json;
}

// Nests items, their elements and each element's interfaces in the order that Read returned them.
nlohmann::ordered_json ItemsJson(const std::vector<ItemState>& items) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const ItemState& item : items) {
        nlohmann::ordered_json elements = nlohmann::ordered_json::array();
        for (const ElementState& element : item.elements) {
            nlohmann::ordered_json interfaces = nlohmann::ordered_json::array();
            for (const InterfaceState& state : element.interfaces) {
                interfaces.push_back(InterfaceJson(state));
            }
            elements.push_back({{"name", element.name}, {"path", element.path}, {"interfaces", interfaces}});
        }
        list.push_back({{"name", item.name}, {"id", item.id}, {"elements", elements}});
    }
    return list;
}

// "Gain.Value=12.5" as its two parts.
bool SplitAssignment(const std::string& text, std::string& path, std::string& value) {
    // The text is split at the first '=': "A=b=c" gives the path "A" and the value "b=c". A
    // leading '=' is refused because the path would be empty, while an empty value such as
    // "Gain.Auto=" is accepted.
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
        return false;
    }
    path = text.substr(0, equals);
    value = text.substr(equals + 1);
    return true;
}

// A saved text is a few kilobytes; anything past this is not one.
constexpr uint64_t kMaxItemsFileBytes = 1 << 20;

// One camera's part of the command; answers the exit status.
int RunOnCamera(Mirolib::PluginHost& host, SimulatedSystem& system, const CameraReport& camera,
                const ItemsRequest& request, std::ostream& out, Messages& messages,
                nlohmann::ordered_json& json) {
    // Attach takes over the reference that Create returns. Because filter is declared before
    // items, it is destroyed after items, so the raw pointer that items holds stays valid.
    auto filter = ComPtr<streamclass::CaptureFilter>::Attach(
        streamclass::CaptureFilter::Create(system.Host(), system.DeviceOf(camera.node)));
    CameraItems items(host, filter.Get());
    const std::string where = camera.profile + " (camera " + std::to_string(camera.node) + ")";
    // Every assignment is split before any is applied, so one malformed assignment refuses the
    // command before Set sees any of them.
    if (request.action == ItemsAction::Set) {
        std::vector<std::pair<std::string, std::string>> assignments;
        for (const std::string& assignment : request.assignments) {
            std::string path, value;
            if (!SplitAssignment(assignment, path, value)) {
                return messages.Refuse("write ITEM.ELEMENT[.KIND]=VALUE, not \"" + assignment + "\"");
            }
            assignments.emplace_back(path, value);
        }
        if (const std::string error = items.Set(assignments); !error.empty()) {
            return messages.Refuse(where + ": " + error);
        }
    } else if (request.action == ItemsAction::Save) {
        std::string error;
        // An empty --item becomes nullopt, which saves all items.
        const std::string text =
            items.Save(request.item.empty() ? std::nullopt : std::optional(request.item), error);
        if (!error.empty()) {
            return messages.Refuse(where + ": " + error);
        }
        // Binary mode writes the text byte for byte. A failed write or flush counts as a failure
        // (status 1), not a refusal.
        std::ofstream file(request.file, std::ios::binary);
        if (!(file << text) || !file.flush()) {
            return messages.Fail("cannot write " + request.file);
        }
        // With --json the confirmation is left out, so `out` carries only the JSON document.
        if (!request.json) {
            out << "saved " << (request.item.empty() ? "the items" : request.item) << " of " << where
                << " to " << request.file << "\n";
        }
    } else if (request.action == ItemsAction::Load) {
        // The read is capped at 1 << 20 = 1048576 bytes.
        const BoundedRead read = ReadBoundedFile(request.file, kMaxItemsFileBytes);
        if (!read.bytes) {
            return messages.Refuse("cannot read " + read.error);
        }
        if (const std::string error = items.Load(*read.bytes); !error.empty()) {
            return messages.Refuse(request.file + ": " + error + "; nothing was changed");
        }
    }
    // Items are read after any action, so the listing shows the values after a set or load.
    const std::vector<ItemState> states = items.Read();
    if (request.json) {
        // Entries are appended to the array that RunItems owns, and RunItems prints it once.
        json.push_back({{"node", camera.node}, {"profile", camera.profile}, {"items", ItemsJson(states)}});
    } else {
        out << "camera " << camera.node << ": " << camera.vendor << " " << camera.model << "  (profile "
            << camera.profile << ")\n";
        PrintItems(states, out);
    }
    return 0;
}

} // namespace

// The plug-in must load before any camera is touched. Save and load act on one camera and check
// that the requested node is below the camera count: with two cameras, --node 2 is refused. List
// and set visit every camera.
int RunItems(const GlobalOptions& global, const ItemsRequest& request, std::ostream& out, std::ostream& err) {
    Messages messages(err);
    Mirolib::PluginHost host;
    const std::string library = PluginLibraryPath();
    if (FAILED(host.Load(library))) {
        return messages.Fail("cannot load the plug-in " + library + ": " + host.LastError() +
                             " (ZELDCAM_PLUGIN names another)");
    }
    SimulatedSystem system(global.Cameras(), global.stateDir, global.maxDmaBuffer);
    const std::vector<CameraReport> cameras = system.Survey();
    const bool oneCamera = request.action == ItemsAction::Save || request.action == ItemsAction::Load;
    // A node that matches no surveyed camera would skip every camera silently, so it is refused up
    // front.
    if (oneCamera && request.node >= cameras.size()) {
        return messages.Refuse("there is no camera " + std::to_string(request.node) + " (the bus has " +
                               std::to_string(cameras.size()) + ")");
    }
    nlohmann::ordered_json json = nlohmann::ordered_json::array();
    int status = 0;
    for (const CameraReport& camera : cameras) {
        if (oneCamera && camera.node != request.node) {
            continue;
        }
        // A camera that did not start sets status 1, but the loop moves on to the others, so later
        // cameras are still listed while the exit status stays 1.
        if (!NT_SUCCESS(camera.startStatus)) {
            status =
                messages.Fail(camera.profile + " did not start (" + StatusName(camera.startStatus) + ")");
            continue;
        }
        // The first camera that fails or refuses ends the command at once, and the collected JSON
        // is then never printed.
        if (const int result = RunOnCamera(host, system, camera, request, out, messages, json); result != 0) {
            return result;
        }
    }
    if (request.json) {
        // All cameras' entries are printed together as {"cameras": [...]}.
        out << JsonText(nlohmann::ordered_json{{"cameras", json}}) << "\n";
    }
    return status;
}

void AddItemsCommand(CLI::App& app, const GlobalOptions& options) {
    // The shared pointer keeps the request alive after this function returns: CLI11 writes the
    // option values into it during parsing, and the callback reads them later.
    auto request = std::make_shared<ItemsRequest>();
    CLI::App* command = app.add_subcommand(
        "items",
        "The imaging-library plug-in's Exposure and Gain items of each camera, as an imaging application "
        "sees them (the plug-in is loaded from $ZELDCAM_PLUGIN or beside the program)");
    // The --json flag is registered on the parent and on each subcommand, and all of them set the
    // same field, so it works either before or after the subcommand.
    command->add_flag("--json", request->json, "Print JSON for scripts");
    CLI::App* set = command->add_subcommand(
        "set",
        "Change item values: ITEM.ELEMENT[.KIND]=VALUE ... in order, e.g. Gain.Auto=off Gain.Value=12.5 "
        "(without KIND the absolute value in seconds or dB, if the element has one)");
    set->add_option("ASSIGNMENT", request->assignments, "ITEM.ELEMENT[.KIND]=VALUE")->required();
    set->add_flag("--json", request->json, "Print JSON for scripts");
    CLI::App* save = command->add_subcommand("save", "Save a camera's items as the plug-in's XML text");
    save->add_option("FILE", request->file, "Where to write the text")->required();
    save->add_option("--item", request->item,
                     "Only this item (Exposure or Gain): the plug-in's text of one item");
    save->add_option("--node", request->node, "The camera (default 0)");
    save->add_flag("--json", request->json, "Print JSON for scripts");
    CLI::App* load = command->add_subcommand("load", "Load a text of `items save` into a camera; a malformed "
                                                     "text or an item the camera lacks changes nothing");
    load->add_option("FILE", request->file, "The text to load")->required();
    load->add_option("--node", request->node, "The camera (default 0)");
    load->add_flag("--json", request->json, "Print JSON for scripts");
    // options is captured by reference, so it must outlive parsing; it lives in main. The action
    // follows whichever subcommand was given, and with none the command lists. A nonzero status is
    // thrown as CLI::RuntimeError so that main returns it.
    command->callback([request, &options, command, set, save, load] {
        request->action = command->got_subcommand(set)    ? ItemsAction::Set
                          : command->got_subcommand(save) ? ItemsAction::Save
                          : command->got_subcommand(load) ? ItemsAction::Load
                                                          : ItemsAction::List;
        const int status = RunItems(options, *request, std::cout, std::cerr);
        if (status != 0) {
            throw CLI::RuntimeError(status);
        }
    });
}

} // namespace zeldcam::app
