#include "apps/zeldcam/cameras_command.h"

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "apps/zeldcam/simulated_system.h"

namespace zeldcam::app {
namespace {

std::string Hex(uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof(text), "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

void PrintText(const std::vector<CameraReport>& reports) {
    for (const CameraReport& r : reports) {
        std::cout << "camera " << r.node << ": " << r.vendor << " " << r.model << "  (profile " << r.profile
                  << ")\n";
        std::cout << "  node                   " << r.node << "\n";
        std::cout << "  EUI-64                 " << Hex(r.eui64, 16) << "\n";
        std::cout << "  command register base  "
                  << (r.commandRegisterBase ? Hex(r.commandRegisterBase, 8) : std::string("none in the ROM"))
                  << "\n";
        std::cout << "  start-up               "
                  << (NT_SUCCESS(r.startStatus) ? std::string("started")
                                                : "not started (" + StatusName(r.startStatus) + ")")
                  << "\n";
        std::cout << "  stream information     ";
        if (NT_SUCCESS(r.streamInfoStatus))
            std::cout << "answered: " << r.streams << " stream, " << r.formats << " formats, "
                      << r.devicePropertySets << " device property sets, " << r.pinPropertySets
                      << " pin property sets\n";
        else
            std::cout << "failed (" << StatusName(r.streamInfoStatus) << ")\n";
    }
}

void PrintJson(const std::vector<CameraReport>& reports, const GlobalOptions& options) {
    nlohmann::json cameras = nlohmann::json::array();
    for (const CameraReport& r : reports) {
        cameras.push_back({
            {"node", r.node},
            {"profile", r.profile},
            {"vendor", r.vendor},
            {"model", r.model},
            {"eui64", Hex(r.eui64, 16)},
            {"command_register_base",
             r.commandRegisterBase ? nlohmann::json(Hex(r.commandRegisterBase, 8)) : nullptr},
            {"start_status", StatusName(r.startStatus)},
            {"stream_info",
             {{"status", StatusName(r.streamInfoStatus)},
              {"streams", r.streams},
              {"formats", r.formats},
              {"device_property_sets", r.devicePropertySets},
              {"pin_property_sets", r.pinPropertySets}}},
        });
    }
    std::cout << nlohmann::json{{"state_dir", options.stateDir}, {"cameras", cameras}}.dump(2) << "\n";
}

} // namespace

void AddCamerasCommand(CLI::App& app, const GlobalOptions& options) {
    CLI::App* command = app.add_subcommand(
        "cameras", "Bring up the simulated bus and show what the driver learned of each camera");
    auto json = std::make_shared<bool>(false);
    command->add_flag("--json", *json, "Print JSON for scripts");
    command->callback([&options, json] {
        SimulatedSystem system(options.Cameras(), options.stateDir, options.maxDmaBuffer);
        std::vector<CameraReport> reports = system.Survey();
        if (*json)
            PrintJson(reports, options);
        else
            PrintText(reports);
    });
}

} // namespace zeldcam::app
