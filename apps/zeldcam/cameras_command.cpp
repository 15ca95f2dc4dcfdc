/*
 * Registers the `cameras` subcommand, whose callback starts a SimulatedSystem from the global
 * options, asks it for a survey, and prints each CameraReport either as aligned text or as a
 * single JSON document. The text path runs PrintText and PrintFeatures, the JSON path PrintJson
 * and FeaturesJson. Both share Hex for registers and identifiers. Float feature values go through
 * Absolute for text and Shortest for JSON. Nothing is shared between calls beyond the reports
 * vector handed down.
 */
#include "apps/zeldcam/cameras_command.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>

#include "apps/zeldcam/json_text.h"
#include "client/src/simulated_system.h"
#include "apps/zeldcam/stack_internals.h"

namespace zeldcam::app {
namespace {

// The width given is a minimum with zero fill and uppercase digits, so Hex(0x1F, 6) gives
// "0x00001F". Longer values are not cut. Sixteen digits plus "0x" and the terminator fit in the 24
// bytes.
std::string Hex(uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof(text), "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

// "0.0100" seconds, "12.00" dB: enough digits to tell settings apart.
std::string Absolute(float value) {
    // %.6g keeps six significant digits and switches to exponent form for very large or very small
    // magnitudes.
    char text[32];
    std::snprintf(text, sizeof(text), "%.6g", double(value));
    return text;
}

// Each set bit found in the table adds its name, in table order, joined by ", ". For example
// 0x80000011 gives "family 1, binning family, colour". Bits not in the table are ignored, so a
// word with none of them reads "none".
std::string FamilyOf(uint32_t modelFlags) {
    std::string families;
    const std::pair<uint32_t, const char*> names[] = {
        {0x01, "family 1"},    {0x02, "family 2"},       {0x04, "family 4"},
        {0x08, "family 8"},    {0x10, "binning family"}, {0x20, "frame rates in FRAME_INTERVAL_INQ"},
        {0x80000000, "colour"}};
    for (const auto& [bit, name] : names)
        if (modelFlags & bit)
            families += (families.empty() ? "" : ", ") + std::string(name);
    return families.empty() ? "none" : families;
}

void PrintFeatures(const CameraReport& r) {
    // The header line is printed even when no feature is present.
    std::cout << "  features               name                   range        power-on  value  absolute\n";
    for (const FeatureReport& f : r.features) {
        if (!f.present)
            continue;
        char line[160];
        // The raw range prints as "min..max" in fixed-width columns so the rows line up under the
        // header.
        std::snprintf(line, sizeof(line), "                         %-22s %4u..%-6u %8u  %5u", f.name.c_str(),
                      f.minimum, f.maximum, f.powerOn, f.value);
        std::cout << line;
        if (f.absolute)
            std::cout << "  " << Absolute(f.absValue) << " in " << Absolute(f.absMinimum) << ".."
                      << Absolute(f.absMaximum);
        std::cout << "\n";
    }
}

// Zero fields print as words rather than hex. Features are listed only for a camera whose start
// succeeded. A failed stream-information query shows its status name instead of the counts.
void PrintText(const std::vector<CameraReport>& reports) {
    for (const CameraReport& r : reports) {
        std::cout << "camera " << r.node << ": " << r.vendor << " " << r.model << "  (profile " << r.profile
                  << ")\n";
        std::cout << "  start-up               "
                  << (NT_SUCCESS(r.startStatus) ? std::string("started")
                                                : "not started (" + StatusName(r.startStatus) + ")")
                  << "\n";
        std::cout << "  EUI-64                 " << (r.eui64 ? Hex(r.eui64, 16) : std::string("unknown"))
                  << "\n";
        std::cout << "  serial number          " << Hex(r.serial, 10) << "\n";
        std::cout << "  node vendor id         " << Hex(r.nodeVendorId, 6) << "\n";
        std::cout << "  family                 " << FamilyOf(r.modelFlags) << " (" << Hex(r.modelFlags, 8)
                  << ")\n";
        std::cout << "  command register base  "
                  << (r.commandRegisterBase ? Hex(r.commandRegisterBase, 8) : std::string("none in the ROM"))
                  << "\n";
        std::cout << "  firmware               " << r.firmwareVersion << "\n";
        std::cout << "  capability word        " << Hex(r.vendorCaps, 8) << "\n";
        if (!r.description.empty())
            std::cout << "  description            " << r.description << "\n";
        if (NT_SUCCESS(r.startStatus))
            PrintFeatures(r);
        std::cout << "  settings               "
                  << (r.settingsStore.empty() ? std::string("not kept (no registry store)")
                                              : r.settingsKey + " in " + r.settingsStore)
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

// A single as the shortest decimal that reads back as it (2e-05, not 1.9999999494757503e-05).
double Shortest(float value) {
    // to_chars on a float with no format gives the shortest text that reads back as that float.
    // strtod then turns the text into the double that JSON prints.
    char text[32];
    const auto written = std::to_chars(text, text + sizeof(text), value);
    return std::strtod(std::string(text, written.ptr).c_str(), nullptr);
}

// Every feature appears here, absent ones included, with their present flag. The abs_* keys are
// added only for features with an absolute mode.
nlohmann::json FeaturesJson(const CameraReport& r) {
    nlohmann::json features = nlohmann::json::array();
    for (const FeatureReport& f : r.features) {
        nlohmann::json feature = {{"name", f.name},
                                  {"present", f.present},
                                  {"inquiry", Hex(f.inquiry, 8)},
                                  {"control", Hex(f.control, 8)},
                                  {"min", f.minimum},
                                  {"max", f.maximum},
                                  {"power_on", f.powerOn},
                                  {"value", f.value}};
        if (f.absolute) {
            feature["abs_min"] = Shortest(f.absMinimum);
            feature["abs_max"] = Shortest(f.absMaximum);
            feature["abs_value"] = Shortest(f.absValue);
        }
        features.push_back(feature);
    }
    return features;
}

void PrintJson(const std::vector<CameraReport>& reports, const GlobalOptions& options) {
    nlohmann::json cameras = nlohmann::json::array();
    for (const CameraReport& r : reports) {
        // A zero EUI-64 or command register base becomes JSON null, and so do the settings when
        // there is no store. Statuses are given by name.
        cameras.push_back({
            {"node", r.node},
            {"profile", r.profile},
            {"vendor", r.vendor},
            {"model", r.model},
            {"eui64", r.eui64 ? nlohmann::json(Hex(r.eui64, 16)) : nullptr},
            {"command_register_base",
             r.commandRegisterBase ? nlohmann::json(Hex(r.commandRegisterBase, 8)) : nullptr},
            {"serial", r.serial},
            {"node_vendor_id", Hex(r.nodeVendorId, 6)},
            {"model_flags", Hex(r.modelFlags, 8)},
            {"firmware_version", r.firmwareVersion},
            {"vendor_caps", Hex(r.vendorCaps, 8)},
            {"description", r.description},
            {"features", FeaturesJson(r)},
            {"settings", r.settingsStore.empty()
                             ? nlohmann::json(nullptr)
                             : nlohmann::json{{"store", r.settingsStore}, {"key", r.settingsKey}}},
            {"start_status", StatusName(r.startStatus)},
            {"stream_info",
             {{"status", StatusName(r.streamInfoStatus)},
              {"streams", r.streams},
              {"formats", r.formats},
              {"device_property_sets", r.devicePropertySets},
              {"pin_property_sets", r.pinPropertySets}}},
        });
    }
    std::cout << JsonText(nlohmann::json{{"state_dir", options.stateDir}, {"cameras", cameras}}) << "\n";
}

} // namespace

void AddCamerasCommand(CLI::App& app, const GlobalOptions& options) {
    CLI::App* command = app.add_subcommand(
        "cameras", "Bring up the simulated bus and show what the driver learned of each camera");
    // The flag lives in a shared_ptr held by the callback. The callback runs after parsing, when
    // this function's locals are gone, and add_flag keeps a reference to *json.
    auto json = std::make_shared<bool>(false);
    command->add_flag("--json", *json, "Print JSON for scripts");
    // `options` is captured by reference, so it must outlive the parse of `app`.
    command->callback([&options, json] {
        // Each run builds its own system, with cameras, state directory and DMA limit all taken
        // from the global options.
        SimulatedSystem system(options.Cameras(), options.stateDir, options.maxDmaBuffer);
        std::vector<CameraReport> reports = system.Survey();
        if (*json)
            PrintJson(reports, options);
        else
            PrintText(reports);
    });
}

} // namespace zeldcam::app
