/*
 * Runs the `negotiate` command, which shows what the driver would do with one published range of
 * one camera, without streaming. RunNegotiate checks the request, builds a NegotiationRequest with
 * an optional size and frame interval, starts the simulated system and passes the chosen range to
 * Negotiate. The report is printed as staged text or as JSON. The exit status is 2 for a request
 * that cannot be done as written, and 1 when the camera did not start or the negotiation did not
 * succeed.
 */
#include "apps/zeldcam/negotiate_command.h"

#include <cmath>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "apps/zeldcam/json_text.h"
#include "client/src/negotiation.h"
#include "apps/zeldcam/stack_internals.h"
#include "apps/zeldcam/option_checks.h"

namespace zeldcam::app {
namespace {

// interval is in 100 ns units. fps is the other way to give a rate, and only one of the two may be
// set.
struct NegotiateOptions {
    uint32_t range = 0;
    std::string size;
    std::optional<int64_t> interval;
    std::optional<double> fps;
    bool json = false;
};

// Copies the stream parameters field by field under snake_case keys.
nlohmann::ordered_json ParametersJson(const StreamParametersView& p) {
    return {{"camera_width", p.cameraWidth},
            {"camera_height", p.cameraHeight},
            {"output_width", p.outputWidth},
            {"output_height", p.outputHeight},
            {"output_fourcc", p.outputFourcc},
            {"output_line_bytes", p.outputLineBytes},
            {"range_index", p.rangeIndex},
            {"mode_index", p.modeIndex},
            {"iidc_format", p.iidcFormat},
            {"iidc_mode", p.iidcMode},
            {"rate_code", p.rateCode},
            {"packet_bytes", p.packetBytes},
            {"camera_fourcc", p.cameraFourcc},
            {"camera_line_bytes", p.cameraLineBytes},
            {"camera_frame_bytes", p.cameraFrameBytes},
            {"needs_conversion", p.needsConversion},
            {"isoch_packet_bytes", p.isochPacketBytes},
            {"isoch_buffer_bytes", p.isochBufferBytes},
            {"isoch_buffer_count", p.isochBufferCount}};
}

// failed_step is written only when it is not empty. matched_range and parameters are JSON null
// when they are absent, so scripts always find those keys.
nlohmann::ordered_json ReportJson(const CameraReport& camera, const RangeView& range,
                                  const NegotiationReport& r) {
    nlohmann::ordered_json json{{"profile", camera.profile},
                                {"range", range.index},
                                {"fourcc", range.fourcc},
                                {"status", StatusName(r.status)}};
    if (!r.failedStep.empty())
        json["failed_step"] = r.failedStep;
    json["matched_range"] =
        r.matchedRange ? nlohmann::ordered_json(*r.matchedRange) : nlohmann::ordered_json();
    json["format_bytes"] = r.formatBytes;
    json["sample_size"] = r.sampleSize;
    json["avg_time_per_frame"] = r.avgTimePerFrame;
    json["parameters"] = r.parameters ? ParametersJson(*r.parameters) : nlohmann::ordered_json();
    return json;
}

// Prints the stages in order and stops at the first one that has nothing to show: a refused
// intersection, no open-format match, or no stream parameters. Each stage is printed with the
// status's name.
void PrintReport(const CameraReport& camera, const RangeView& range, const NegotiationReport& r) {
    std::cout << "camera " << camera.node << ": " << camera.vendor << " " << camera.model << "  (profile "
              << camera.profile << ")\n";
    std::cout << "  range " << range.index << " (" << range.fourcc << ")\n";
    if (!r.failedStep.empty() && r.failedStep == "intersection") {
        std::cout << "  data intersection      refused: " << StatusName(r.status) << "\n";
        return;
    }
    // The interval is in 100 ns units, so 333333 is 1e7 / 333333, which is about 30 frames/s.
    std::cout << "  data intersection      " << r.formatBytes << "-byte format, sample size " << r.sampleSize
              << ", frame interval " << r.avgTimePerFrame << " x 100 ns ("
              << FramesPerSecond(r.avgTimePerFrame) << " frames/s)\n";
    if (!r.matchedRange) {
        std::cout << "  open-format match      none: the pin would refuse to open (" << StatusName(r.status)
                  << ")\n";
        return;
    }
    std::cout << "  open-format match      range " << *r.matchedRange << "\n";
    if (!r.parameters) {
        std::cout << "  stream parameters      refused: " << StatusName(r.status) << "\n";
        return;
    }
    const StreamParametersView& p = *r.parameters;
    std::cout << "  camera sends           " << p.cameraFourcc << " " << p.cameraWidth << "x"
              << p.cameraHeight << ", " << p.cameraLineBytes << " bytes a line, " << p.cameraFrameBytes
              << " a frame\n";
    std::cout << "  camera mode            Format_" << p.iidcFormat << " Mode_" << p.iidcMode
              << " (mode list entry " << p.modeIndex << ")";
    // A frame-rate code is shown only outside Format_7.
    if (p.iidcFormat != 7)
        std::cout << ", frame-rate code " << p.rateCode;
    std::cout << "\n";
    std::cout << "  client receives        " << p.outputFourcc << " " << p.outputWidth << "x"
              << p.outputHeight << ", " << p.outputLineBytes << " bytes a line"
              << (p.needsConversion ? ", converted by the driver" : "") << "\n";
    std::cout << "  isochronous reception  " << p.isochPacketBytes << "-byte packets into "
              << p.isochBufferCount << " buffers of " << p.isochBufferBytes << " bytes\n";
}

int RunNegotiate(const GlobalOptions& options, const NegotiateOptions& request) {
    // With no --camera, Cameras() gives the single default camera, so that passes; two or more
    // --camera options are refused.
    if (options.Cameras().size() != 1) {
        std::cerr << "zeldcam negotiate: give one camera (--camera PROFILE); it works on one pin at a time\n";
        return 2;
    }
    NegotiationRequest negotiation;
    if (!request.size.empty()) {
        // Text that does not parse leaves the optional empty, and the refusal message is built
        // from the original text.
        negotiation.size = ParseFrameSize(request.size);
        if (!negotiation.size) {
            std::cerr << "zeldcam negotiate: " << FrameSizeRefusal(request.size) << "\n";
            return 2;
        }
    }
    negotiation.interval = request.interval;
    // A rate is turned into 100 ns units and rounded: 30 gives 333333 and 7.5 gives 1333333. The
    // FinitePositiveNumber check keeps zero, negative and non-finite rates out of this division.
    if (request.fps)
        negotiation.interval = std::llround(1e7 / *request.fps);

    SimulatedSystem system(options.Cameras(), options.stateDir, options.maxDmaBuffer);
    // The one surveyed camera. Its start status is checked before its ranges are used.
    const CameraReport camera = system.Survey().at(0);
    if (!NT_SUCCESS(camera.startStatus)) {
        std::cerr << "zeldcam negotiate: the camera did not start (" << StatusName(camera.startStatus)
                  << ")\n";
        return 1;
    }
    // The range index must be below the count the camera publishes. With 3 ranges, --range 3 is
    // refused with status 2.
    if (request.range >= camera.ranges.size()) {
        std::cerr << "zeldcam negotiate: " << camera.profile << " has no range " << request.range
                  << " (it publishes " << camera.ranges.size() << "; see zeldcam formats)\n";
        return 2;
    }
    const RangeView& range = camera.ranges[request.range];
    const NegotiationReport report = Negotiate(system, camera.node, range, negotiation);
    if (request.json)
        std::cout << JsonText(ReportJson(camera, range, report)) << "\n";
    else
        PrintReport(camera, range, report);
    // A report is printed even when negotiation fails, and that still exits with 1.
    return NT_SUCCESS(report.status) ? 0 : 1;
}

} // namespace

// Registers the options. --range is required, and --interval and --fps exclude each other. The
// callback turns a nonzero status into CLI::RuntimeError.
void AddNegotiateCommand(CLI::App& app, const GlobalOptions& options) {
    auto request = std::make_shared<NegotiateOptions>();
    CLI::App* command = app.add_subcommand(
        "negotiate", "Show what the driver would do with a published range, without streaming: the data "
                     "intersection, the open-format match and the stream parameters");
    command->add_option("--range", request->range, "Index of the published range (see zeldcam formats)")
        ->required()
        ->type_name("INDEX");
    command
        ->add_option("--size", request->size,
                     "Image size to ask for, WIDTHxHEIGHT (default: the range's own)")
        ->type_name("WxH");
    auto* interval = command
                         ->add_option("--interval", request->interval,
                                      "Frame interval to ask for, in 100 ns units (default: the range's own)")
                         ->type_name("T");
    auto* fps = command->add_option("--fps", request->fps, "Frame rate to ask for, frames per second")
                    ->type_name("F")
                    ->check(FinitePositiveNumber());
    // Giving both --interval and --fps is a parse error.
    interval->excludes(fps);
    command->add_flag("--json", request->json, "Print JSON for scripts");
    command->callback([request, &options] {
        const int status = RunNegotiate(options, *request);
        if (status != 0)
            throw CLI::RuntimeError(status);
    });
}

} // namespace zeldcam::app
