/*
 * Registers the "controls" subcommand and its "get" and "set" children, then runs it. The run
 * opens the camera system and, for each camera that started, applies any NAME=VALUE assignments
 * before reading controls back, so "set" prints the values the camera holds afterwards. Output is
 * either one text line per control or a single JSON document printed after every camera has been
 * visited. A camera that did not start sets status 1 and is skipped. A malformed or refused
 * assignment ends the whole run at once with status 2.
 */
#include "apps/zeldcam/controls_command.h"

#include <cmath>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "apps/zeldcam/json_text.h"
#include "zeldcam/zeldcam.h"

namespace zeldcam::app {
namespace {

// One record filled by CLI11 from the parent command and both children; each of the three
// subcommands has its own --json flag bound to the same field.
struct ControlsOptions {
    std::vector<std::string> getNames;
    std::vector<std::string> assignments;
    bool automatic = false, manual = false, onePush = false;
    bool json = false;
};

// Builds a comma-joined word list. "manual" appears only for a control that is not automatic and
// is not a button. For example, an automatic control that can go automatic gives "auto,can-auto",
// and a manual absolute integer control gives "manual,absolute".
std::string Flags(const ControlInfo& c) {
    std::string flags;
    auto add = [&](bool on, const char* word) {
        // The comma is added only before the second and later words, so the list never starts with
        // one.
        if (on)
            flags += (flags.empty() ? "" : ",") + std::string(word);
    };
    add(c.automatic, "auto");
    add(!c.automatic && c.type != ControlType::Button, "manual");
    add(c.canAuto, "can-auto");
    add(c.canOnePush, "one-push");
    add(c.absolute, "absolute");
    add(c.inactive, "inactive");
    return flags;
}

// Uses ordered_json, so the keys come out in the order written here, not sorted.
nlohmann::ordered_json ControlJson(const ControlInfo& c) {
    return {{"name", c.name},
            {"type", ControlTypeName(c.type)},
            {"unit", c.unit},
            {"value", AsSingleWritten(c.value)},
            {"min", AsSingleWritten(c.minimum)},
            {"max", AsSingleWritten(c.maximum)},
            {"step", AsSingleWritten(c.step)},
            {"default", AsSingleWritten(c.defaultValue)},
            {"flags", Flags(c)}};
}

void PrintControl(const ControlInfo& c) {
    char line[256];
    // The unit follows a single space only when it is non-empty; the flag words follow after two
    // spaces at the end of the line.
    std::snprintf(line, sizeof(line), "  %-24s %-6s %12g  (min %g, max %g, step %g, default %g)%s%s  %s\n",
                  c.name.c_str(), ControlTypeName(c.type).c_str(), c.value, c.minimum, c.maximum, c.step,
                  c.defaultValue, c.unit.empty() ? "" : " ", c.unit.c_str(), Flags(c).c_str());
    std::cout << line;
}

// A manual integer value of a feature in absolute mode is kept by the driver but unused by the
// camera: the absolute control to name instead.
std::optional<std::string> IgnoredInAbsoluteMode(const Camera& camera, const std::string& name,
                                                 ControlMode mode) {
    // Automatic and one-push modes use no manual integer value, so no warning applies; Manual and
    // Keep ask the camera which absolute control replaces the name.
    if (mode == ControlMode::Automatic || mode == ControlMode::OnePush)
        return std::nullopt;
    return camera.AbsoluteInstead(name);
}

// CLI11 lets at most one of the three flags be set, so the first true flag decides; none gives
// Keep, which leaves the mode as it is.
ControlMode ModeOf(const ControlsOptions& options) {
    if (options.automatic)
        return ControlMode::Automatic;
    if (options.manual)
        return ControlMode::Manual;
    if (options.onePush)
        return ControlMode::OnePush;
    return ControlMode::Keep;
}

// "gain=10" as its two parts; empty on success, else what is wrong with it.
std::string SplitAssignment(const std::string& text, std::string* name, double* value) {
    const size_t equals = text.find('=');
    // A missing '=' or an empty name, as in "=5", is refused.
    if (equals == std::string::npos || equals == 0)
        return "write NAME=VALUE, not \"" + text + "\"";
    *name = text.substr(0, equals);
    const std::string number = text.substr(equals + 1);
    char* end = nullptr;
    *value = std::strtod(number.c_str(), &end);
    // The whole text after '=' must be consumed and finite: "gain=10x" stops at 'x', "gain=" is
    // empty, and "gain=inf" parses but is refused as not finite.
    if (number.empty() || !end || *end != '\0' || !std::isfinite(*value))
        return *name + ": \"" + number + "\" is not a number";
    return {};
}

// An integer control takes whole numbers only: a fraction would be rounded unseen.
std::string WholeNumberProblem(const Camera& camera, const std::string& name, double value) {
    const auto state = camera.control(name);
    // An unknown name or a non-integer control passes here and is left to SetControl. For an
    // integer control, 10.0 equals its floor and passes, while 10.5 does not.
    if (!state || state->type != ControlType::Integer || value == std::floor(value))
        return {};
    char text[64];
    std::snprintf(text, sizeof(text), "%s takes whole numbers; %g is not one", name.c_str(), value);
    return text;
}

// Status 2 marks a usage error, both here and for a refused set below.
int Usage(const std::string& message) {
    std::cerr << "zeldcam controls: " << message << "\n";
    return 2;
}

int RunControls(const GlobalOptions& global, const ControlsOptions& options, const std::string& action) {
    const auto system = System::Open(
        {.cameras = global.Cameras(), .stateDir = global.stateDir, .maxDmaBuffer = global.maxDmaBuffer});
    // System warnings go to stderr so they never mix into JSON on stdout.
    for (const std::string& warning : system->warnings())
        std::cerr << warning << "\n";
    nlohmann::ordered_json json = nlohmann::ordered_json::array();
    int status = 0;
    for (const CameraIdentity& camera : system->cameras()) {
        if (!camera.started) {
            std::cerr << "zeldcam controls: " << camera.profile << " did not start ("
                      << StatusName(camera.startStatus) << ")\n";
            status = 1;
            continue;
        }
        Camera& open = system->camera(camera.index);
        nlohmann::ordered_json entry{{"node", camera.index}, {"profile", camera.profile}};
        if (!options.json)
            std::cout << "camera " << camera.index << ": " << camera.vendor << " " << camera.model
                      << "  (profile " << camera.profile << ")\n";
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        if (action == "set") {
            for (const std::string& assignment : options.assignments) {
                std::string name;
                double value = 0;
                // Returning here stops the run for every remaining camera as well, and no JSON is
                // printed.
                if (const std::string problem = SplitAssignment(assignment, &name, &value); !problem.empty())
                    return Usage(problem);
                std::string error = WholeNumberProblem(open, name, value);
                if (error.empty()) {
                    try {
                        // The same mode applies to every assignment in this run. A refusal from
                        // the camera becomes an error message instead of escaping the command.
                        open.SetControl(name, value, ModeOf(options));
                    } catch (const zeldcam::Error& refusal) {
                        error = refusal.what();
                    }
                }
                if (!error.empty()) {
                    std::cerr << "zeldcam controls: " << camera.profile << ": " << error << "\n";
                    return 2;
                }
                // The warning is checked only after the value was accepted.
                if (const auto absolute = IgnoredInAbsoluteMode(open, name, ModeOf(options)))
                    std::cerr << "zeldcam controls: " << camera.profile << ": warning: " << name
                              << " runs in absolute mode on this camera, where the camera does not use an"
                                 " integer value; set "
                              << *absolute << " instead\n";
            }
        }
        // "get" reads the names given, "set" reads only the assigned names added below, and a bare
        // "controls" reads every known control name.
        const std::vector<std::string> names = action == "get"   ? options.getNames
                                               : action == "set" ? std::vector<std::string>{}
                                                                 : Camera::ControlNames();
        std::vector<std::string> shown = names;
        if (action == "set")
            for (const std::string& assignment : options.assignments)
                shown.push_back(assignment.substr(0, assignment.find('=')));
        for (const std::string& name : shown) {
            const auto state = open.control(name);
            if (!state) {
                // The full list may name controls this camera lacks, so "list" skips them quietly.
                // Names asked for by "get" or "set" are reported with status 2, but the other
                // names are still shown.
                if (action != "list") {
                    std::cerr << "zeldcam controls: " << camera.profile << " has no control " << name << "\n";
                    status = 2;
                }
                continue;
            }
            if (options.json)
                list.push_back(ControlJson(*state));
            else
                PrintControl(*state);
        }
        entry["controls"] = list;
        json.push_back(entry);
    }
    // All cameras are gathered under one "cameras" key, so scripts get a single JSON document.
    if (options.json)
        std::cout << JsonText(nlohmann::ordered_json{{"cameras", json}}) << "\n";
    return status;
}

} // namespace

void AddControlsCommand(CLI::App& app, const GlobalOptions& options) {
    // Shared ownership keeps the options alive after this function returns, because CLI11 fills
    // them while parsing and the callback reads them later.
    auto request = std::make_shared<ControlsOptions>();
    CLI::App* command = app.add_subcommand(
        "controls",
        "List, read and change each camera's controls through the capture filter's property interfaces");
    command->add_flag("--json", request->json, "Print JSON for scripts");
    CLI::App* get = command->add_subcommand("get", "Read controls by name");
    get->add_option("NAME", request->getNames, "Control names (see zeldcam controls)")->required();
    get->add_flag("--json", request->json, "Print JSON for scripts");
    CLI::App* set = command->add_subcommand(
        "set", "Change controls: NAME=VALUE ... (kept by the driver's settings for the next run)");
    set->add_option("ASSIGNMENT", request->assignments, "NAME=VALUE")->required();
    auto* automatic = set->add_flag("--auto", request->automatic, "Switch the controls to automatic mode");
    auto* manual = set->add_flag("--manual", request->manual, "Switch the controls to manual mode");
    auto* onePush = set->add_flag("--one-push", request->onePush, "Start a one-push adjustment");
    // CLI11 rejects any two of the three mode flags together.
    automatic->excludes(manual)->excludes(onePush);
    manual->excludes(onePush);
    set->add_flag("--json", request->json, "Print JSON for scripts");
    // The global options are captured by reference, so they must outlive the parse that runs this
    // callback.
    command->callback([request, &options, command, get, set] {
        const std::string action = command->got_subcommand(get)   ? "get"
                                   : command->got_subcommand(set) ? "set"
                                                                  : "list";
        const int status = RunControls(options, *request, action);
        // A non-zero status is thrown as CLI::RuntimeError so CLI11 ends the program with that
        // exit code.
        if (status != 0)
            throw CLI::RuntimeError(status);
    });
}

} // namespace zeldcam::app
