/*
 * Implements "zeldcam defects", which drives each camera's defect pixel memory through the capture
 * filter's image-processing property set. The action words are parsed first, and an error there
 * returns kRefused before any camera is opened. For each camera that started, a capture filter is
 * created, the actions run in order through DefectProperties, and then the enable switch, show
 * switch and defect list are read back for text or JSON output. A camera whose enable switch
 * cannot be read is reported as having no defect memory. A failed action stops that camera's
 * remaining actions, but the readback and the later cameras still run.
 */
#include "apps/zeldcam/defects_command.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "apps/zeldcam/json_text.h"
#include "client/src/simulated_system.h"
#include "apps/zeldcam/stack_internals.h"
#include "include/zeldcam/identifiers.h"
#include "include/zeldcam/property_ids.h"
#include "include/zeldcam/property_records.h"
#include "platform/com/com_ptr.h"
#include "platform/streamclass/capture_filter.h"

namespace zeldcam::app {
namespace {

using namespace zeldcam::ids;

// Exit status for action words that cannot be parsed.
constexpr int kRefused = 2;

// One action as the command line gave it.
struct Action {
    std::string verb;                  // list, set, clear, save, load, show, enable
    std::vector<uint32_t> coordinates; // set: x in bits 0-15, y in bits 16-31
    bool on = false;                   // show, enable
};

// Packs y above x, so "3,5" becomes 5 << 16 | 3 = 327683. The x digits must end exactly at the
// comma, y must be non-empty and run to the end, and each must be at most 65535.
std::optional<uint32_t> ParsePoint(const std::string& text) {
    const size_t comma = text.find(',');
    if (comma == std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    const unsigned long x = std::strtoul(text.c_str(), &end, 10);
    if (end != text.c_str() + comma)
        return std::nullopt;
    const char* yText = text.c_str() + comma + 1;
    const unsigned long y = std::strtoul(yText, &end, 10);
    if (*yText == '\0' || *end != '\0' || x > 0xFFFF || y > 0xFFFF)
        return std::nullopt;
    return uint32_t(y << 16 | x);
}

// The words as actions; empty with `error` set for words that are none.
std::vector<Action> ParseActions(const std::vector<std::string>& words, std::string& error) {
    std::vector<Action> actions;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& verb = words[i];
        if (verb == "list" || verb == "clear" || verb == "save" || verb == "load") {
            actions.push_back({verb, {}, false});
        } else if (verb == "show" || verb == "enable") {
            if (i + 1 >= words.size() || (words[i + 1] != "on" && words[i + 1] != "off")) {
                error = verb + " takes on or off";
                return {};
            }
            actions.push_back({verb, {}, words[++i] == "on"});
        } else if (verb == "set") {
            Action set{verb, {}, false};
            while (i + 1 < words.size() && words[i + 1].find(',') != std::string::npos) {
                const auto point = ParsePoint(words[++i]);
                if (!point) {
                    error = "\"" + words[i] + "\" is not a pixel X,Y (0 to 65535 each)";
                    return {};
                }
                set.coordinates.push_back(*point);
            }
            actions.push_back(std::move(set));
        } else {
            error = "unknown action \"" + verb +
                    "\" (list, set X,Y..., clear, save, load, show on|off, enable on|off)";
            return {};
        }
    }
    if (actions.empty())
        actions.push_back({"list", {}, false});
    return actions;
}

// The defect ids through the filter's IKsPropertySet, as an application sends them.
class DefectProperties {
public:
    // Keeps the filter pointer without owning it, so the filter must outlive this object.
    explicit DefectProperties(streamclass::CaptureFilter* filter) : filter_(filter) {}

    // The same record serves as the instance and the data buffer. *on is false whenever the read
    // fails, so callers can ignore the HRESULT and still get a defined value.
    HRESULT Switch(ULONG id, bool* on) {
        ControlRecord record{};
        ULONG returned = 0;
        const HRESULT hr = filter_->Get(PROPSETID_ORVEX_IMAGEPROC, id, &record, sizeof(record), &record,
                                        sizeof(record), &returned);
        *on = SUCCEEDED(hr) && record.Value != 0;
        return hr;
    }
    HRESULT SetSwitch(ULONG id, bool on) {
        ControlRecord record{};
        record.Value = on ? 1 : 0;
        // The manual flag goes with every switch change.
        record.Flags = kControlFlagManual;
        return filter_->Set(PROPSETID_ORVEX_IMAGEPROC, id, &record, sizeof(record), &record, sizeof(record));
    }
    // Asks for the count first, then for the whole list.
    HRESULT List(std::vector<uint32_t>& coordinates) {
        // Word 0 of the buffer is the count, and the coordinates follow. The first request has
        // room for the count only; if more data is reported, or the count is above zero, the
        // buffer grows to count + 1 words and is asked again. For example, three defects give a
        // four-word second request.
        std::vector<uint32_t> buffer(1);
        HRESULT hr = Get(buffer);
        if (hr == HRESULT_MORE_DATA || (SUCCEEDED(hr) && buffer[0] > 0)) {
            buffer.assign(size_t(buffer[0]) + 1, 0);
            hr = Get(buffer);
        }
        if (SUCCEEDED(hr))
            coordinates.assign(buffer.begin() + 1,
                               buffer.begin() + 1 + std::min<size_t>(buffer[0], buffer.size() - 1));
        return hr;
    }
    // Sends the count word followed by the packed points, 4 * (n + 1) bytes; "clear" sends just a
    // zero count.
    HRESULT SetList(const std::vector<uint32_t>& coordinates) {
        std::vector<uint32_t> buffer{uint32_t(coordinates.size())};
        buffer.insert(buffer.end(), coordinates.begin(), coordinates.end());
        const ULONG bytes = ULONG(buffer.size() * 4);
        return filter_->Set(PROPSETID_ORVEX_IMAGEPROC, kImageProcDefectListData, buffer.data(), bytes,
                            buffer.data(), bytes);
    }
    // Save and load are requests that carry one 32-bit value.
    HRESULT Command(ULONG id, uint32_t value) {
        return filter_->Set(PROPSETID_ORVEX_IMAGEPROC, id, &value, sizeof(value), &value, sizeof(value));
    }
    // The NTSTATUS of the filter's latest request, used to name why an action failed.
    NTSTATUS LastStatus() const { return filter_->LastStatus(); }

private:
    HRESULT Get(std::vector<uint32_t>& buffer) {
        ULONG returned = 0;
        const ULONG bytes = ULONG(buffer.size() * 4);
        return filter_->Get(PROPSETID_ORVEX_IMAGEPROC, kImageProcDefectListData, buffer.data(), bytes,
                            buffer.data(), bytes, &returned);
    }
    streamclass::CaptureFilter* filter_;
};

// Maps each verb to one property request. "list" sends nothing, because the state is read back
// after all actions.
HRESULT Perform(DefectProperties& defects, const Action& action) {
    if (action.verb == "set")
        return defects.SetList(action.coordinates);
    if (action.verb == "clear")
        return defects.SetList({});
    if (action.verb == "save")
        return defects.Command(kImageProcDefectSave, 1);
    if (action.verb == "load")
        return defects.Command(kImageProcDefectLoad, 1);
    if (action.verb == "show")
        return defects.SetSwitch(kImageProcDefectShow, action.on);
    if (action.verb == "enable")
        return defects.SetSwitch(kImageProcDefectEnable, action.on);
    return S_OK; // list: the state is shown at the end anyway
}

std::string ActionText(const Action& action) {
    if (action.verb == "show" || action.verb == "enable")
        return action.verb + (action.on ? " on" : " off");
    if (action.verb == "set")
        return "set " + std::to_string(action.coordinates.size()) + " defects";
    return action.verb;
}

nlohmann::ordered_json PointsJson(const std::vector<uint32_t>& coordinates) {
    nlohmann::ordered_json points = nlohmann::ordered_json::array();
    for (uint32_t c : coordinates)
        points.push_back({c & 0xFFFF, c >> 16});
    return points;
}

} // namespace

int RunDefects(const GlobalOptions& global, const std::vector<std::string>& words, bool json,
               std::ostream& out, std::ostream& err) {
    std::string error;
    const std::vector<Action> actions = ParseActions(words, error);
    if (!error.empty()) {
        err << "zeldcam defects: " << error << "\n";
        return kRefused;
    }
    // global.Cameras(), global.stateDir and global.maxDmaBuffer are passed to the simulated
    // system.
    SimulatedSystem system(global.Cameras(), global.stateDir, global.maxDmaBuffer);
    nlohmann::ordered_json cameras = nlohmann::ordered_json::array();
    int status = 0;
    for (const CameraReport& camera : system.Survey()) {
        if (!NT_SUCCESS(camera.startStatus)) {
            err << "zeldcam defects: " << camera.profile << " did not start ("
                << StatusName(camera.startStatus) << ")\n";
            status = 1;
            continue;
        }
        auto filter = ComPtr<streamclass::CaptureFilter>::Attach(
            streamclass::CaptureFilter::Create(system.Host(), system.DeviceOf(camera.node)));
        DefectProperties defects(filter.Get());
        nlohmann::ordered_json entry{{"node", camera.node}, {"profile", camera.profile}};
        bool enabled = false, show = false;
        // Reading the enable switch doubles as the test for whether this camera has defect memory
        // at all.
        if (FAILED(defects.Switch(kImageProcDefectEnable, &enabled))) {
            entry["defect_memory"] = false;
            if (json)
                cameras.push_back(entry);
            else
                out << "camera " << camera.node << ": " << camera.profile << ": no defect memory\n";
            continue;
        }
        nlohmann::ordered_json results = nlohmann::ordered_json::array();
        for (const Action& action : actions) {
            const HRESULT hr = Perform(defects, action);
            // The status name is read right after each request, so it describes that request.
            const std::string answer = StatusName(defects.LastStatus());
            results.push_back(
                {{"action", ActionText(action)}, {"status", SUCCEEDED(hr) ? "STATUS_SUCCESS" : answer}});
            if (FAILED(hr)) {
                err << "zeldcam defects: " << camera.profile << ": " << ActionText(action) << " failed ("
                    << answer << ")\n";
                status = 1;
                // Later actions are skipped for this camera only; its state is still read back
                // below.
                break;
            }
        }
        // Readback results are not checked, so a failed read leaves the switches false or the list
        // empty.
        defects.Switch(kImageProcDefectEnable, &enabled);
        defects.Switch(kImageProcDefectShow, &show);
        std::vector<uint32_t> list;
        defects.List(list);
        if (json) {
            entry["defect_memory"] = true;
            entry["actions"] = results;
            entry["enabled"] = enabled;
            entry["show"] = show;
            entry["count"] = list.size();
            entry["defects"] = PointsJson(list);
            cameras.push_back(entry);
            continue;
        }
        out << "camera " << camera.node << ": " << camera.profile << ": correction "
            << (enabled ? "on" : "off") << ", show " << (show ? "on" : "off") << ", " << list.size()
            << (list.size() == 1 ? " defect" : " defects") << "\n";
        // "list" has no result line of its own, since the list itself follows.
        for (const auto& result : results)
            if (result["action"] != "list")
                out << "  " << result["action"].get<std::string>() << ": "
                    << result["status"].get<std::string>() << "\n";
        for (uint32_t c : list)
            out << "  " << (c & 0xFFFF) << "," << (c >> 16) << "\n";
    }
    if (json)
        out << JsonText(nlohmann::ordered_json{{"cameras", cameras}}) << "\n";
    return status;
}

void AddDefectsCommand(CLI::App& app, const GlobalOptions& options) {
    // Shared ownership keeps the parsed words and flag alive until the callback runs after
    // parsing.
    auto words = std::make_shared<std::vector<std::string>>();
    auto json = std::make_shared<bool>(false);
    CLI::App* command = app.add_subcommand(
        "defects",
        "Each camera's defect pixel list through the capture filter: ACTION... run in order in one run "
        "(list, set X,Y..., clear, save, load, show on|off, enable on|off)");
    command->add_option("ACTION", *words,
                        "list | set X,Y... | clear | save | load | show on|off | enable on|off");
    command->add_flag("--json", *json, "Print JSON for scripts");
    // The global options are captured by reference, so they must outlive the parse; a non-zero
    // status becomes the exit code through CLI::RuntimeError.
    command->callback([words, json, &options] {
        const int status = RunDefects(options, *words, *json, std::cout, std::cerr);
        if (status != 0)
            throw CLI::RuntimeError(status);
    });
}

} // namespace zeldcam::app
