/*
 * Registers the `formats` subcommand and runs it. CLI11 fills a shared FormatsRequest, and the
 * callback checks that --size goes with --intervals before calling RunFormats. RunFormats parses
 * the size, opens the System and reads each started camera's ranges. With --intervals it asks the
 * driver for one range's frame intervals. It prints one table per camera, or a single JSON
 * document after all cameras, and returns 2 for bad input and 1 when the driver refuses an
 * interval request.
 */
#include "apps/zeldcam/formats_command.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "apps/zeldcam/json_text.h"
#include "apps/zeldcam/stack_internals.h"
#include "client/src/frame_size.h"
#include "zeldcam/zeldcam.h"

namespace zeldcam::app {
namespace {

// Lives behind a shared_ptr so the values CLI11 parses into it are still there when the callback
// runs.
struct FormatsRequest {
    bool json = false;
    std::optional<uint32_t> intervalsOf; // --intervals INDEX
    std::string size;                    // --size WxH for it
};

// A range's frame-interval list as the driver answers it, asked for at the chosen size (default:
// the range's own).
struct IntervalList {
    int32_t status = 0;
    FrameSize size;
    std::vector<int64_t> intervals;
};

// Intervals are in 100 ns units, so the rate is 1e7 divided by the interval: 333333 gives
// 30.00003, which "%.4g" prints as "30". A zero or negative interval prints "0" instead of
// dividing by zero.
std::string Fps(int64_t interval) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.4g", interval > 0 ? 1e7 / double(interval) : 0.0);
    return text;
}

// A fixed-size range shows one size; a scalable one shows its smallest and largest sizes and the
// step between them.
std::string SizesOf(const Format& r) {
    if (!r.Scalable())
        return SizeText(r.width, r.height);
    return SizeText(r.minWidth, r.minHeight) + ".." + SizeText(r.maxWidth, r.maxHeight) + " step " +
           SizeText(r.stepX, r.stepY);
}

void PrintRanges(const CameraIdentity& camera, const std::vector<Format>& formats) {
    std::cout << "camera " << camera.index << ": " << camera.vendor << " " << camera.model << "  (profile "
              << camera.profile << "), " << formats.size() << " ranges\n";
    if (!camera.started) {
        std::cout << "  start-up failed: " << StatusName(camera.startStatus) << "\n";
        return;
    }
    // The column widths here follow the field widths in the snprintf format below, so header and
    // rows line up.
    std::cout << "  range  fourcc  bits  size                            frames/s: avg (min..max)     "
                 "interval, 100 ns: avg (min..max)      sample bytes\n";
    for (const Format& r : formats) {
        char line[256];
        // The shortest interval is the highest rate, so the rate span goes from maxInterval to
        // minInterval to read low to high.
        const std::string fps = Fps(r.interval) + " (" + Fps(r.maxInterval) + ".." + Fps(r.minInterval) + ")";
        const std::string intervals = std::to_string(r.interval) + " (" + std::to_string(r.minInterval) +
                                      ".." + std::to_string(r.maxInterval) + ")";
        std::snprintf(line, sizeof(line), "  %5u  %-6s  %4u  %-30s  %-28s %-38s %u\n", r.index,
                      r.fourcc.c_str(), r.bitsPerPixel, SizesOf(r).c_str(), fps.c_str(), intervals.c_str(),
                      r.sampleBytes);
        std::cout << line;
    }
}

// Prints six intervals per line: an entry at a multiple of six starts a line with a four-space
// indent, and a line ends after the sixth entry or the last one.
void PrintIntervals(uint32_t index, const IntervalList& list) {
    std::cout << "  range " << index << " at "
              << SizeText(int32_t(list.size.width), int32_t(list.size.height)) << ": ";
    // A nonzero status is the driver's refusal caught in RunFormats; there is then no list to
    // print.
    if (list.status != 0) {
        std::cout << "no intervals (" << StatusName(list.status) << ")\n";
        return;
    }
    std::cout << list.intervals.size() << " frame intervals in 100 ns units (frames/s), shortest first\n";
    for (size_t i = 0; i < list.intervals.size(); ++i) {
        std::cout << (i % 6 == 0 ? "    " : "  ") << list.intervals[i] << " (" << Fps(list.intervals[i])
                  << ")";
        if (i % 6 == 5 || i + 1 == list.intervals.size())
            std::cout << "\n";
    }
}

nlohmann::ordered_json RangeJson(const Format& r) {
    return {{"index", r.index},
            {"fourcc", r.fourcc},
            {"bit_count", r.bitsPerPixel},
            {"width", r.width},
            {"height", r.height},
            {"min_width", r.minWidth},
            {"min_height", r.minHeight},
            {"max_width", r.maxWidth},
            {"max_height", r.maxHeight},
            {"granularity_x", r.stepX},
            {"granularity_y", r.stepY},
            {"avg_interval", r.interval},
            {"min_interval", r.minInterval},
            {"max_interval", r.maxInterval},
            {"sample_size", r.sampleBytes}};
}

// The interval fields are added only to the range whose index matches listIndex, and only when
// RunFormats built a list for this camera.
nlohmann::ordered_json CameraJson(const CameraIdentity& camera, const std::vector<Format>& formats,
                                  const std::optional<IntervalList>& list,
                                  std::optional<uint32_t> listIndex) {
    nlohmann::ordered_json ranges = nlohmann::ordered_json::array();
    for (const Format& r : formats) {
        nlohmann::ordered_json range = RangeJson(r);
        if (list && listIndex == r.index) {
            range["intervals_status"] = StatusName(list->status);
            range["intervals_size"] = {{"width", list->size.width}, {"height", list->size.height}};
            range["intervals"] = list->intervals;
        }
        ranges.push_back(range);
    }
    return {{"node", camera.index},
            {"profile", camera.profile},
            {"start_status", StatusName(camera.startStatus)},
            {"ranges", ranges}};
}

int RunFormats(const GlobalOptions& options, const FormatsRequest& request) {
    std::optional<FrameSize> size;
    // The size is checked before any camera is opened, so a bad --size exits with 2 and touches no
    // hardware.
    if (!request.size.empty()) {
        size = ParseFrameSize(request.size);
        if (!size) {
            std::cerr << "zeldcam formats: " << FrameSizeRefusal(request.size) << "\n";
            return 2;
        }
    }
    const auto system = System::Open(
        {.cameras = options.Cameras(), .stateDir = options.stateDir, .maxDmaBuffer = options.maxDmaBuffer});
    // Warnings go to stderr so that stdout holds only the table or the JSON document.
    for (const std::string& warning : system->warnings())
        std::cerr << warning << "\n";
    nlohmann::ordered_json json{{"cameras", nlohmann::ordered_json::array()}};
    int exitStatus = 0;
    for (const CameraIdentity& camera : system->cameras()) {
        // A camera that failed to start contributes an empty range list, so --intervals on it
        // takes the "has no range" path below.
        const std::vector<Format> formats =
            camera.started ? system->camera(camera.index).formats() : std::vector<Format>{};
        std::optional<IntervalList> list;
        if (request.intervalsOf) {
            // INDEX is a position in the published list; one past the end is reported with the
            // count, and the other cameras are still listed.
            if (*request.intervalsOf >= formats.size()) {
                std::cerr << "zeldcam formats: camera " << camera.index << " (" << camera.profile
                          << ") has no range " << *request.intervalsOf << " (it publishes " << formats.size()
                          << ")\n";
                exitStatus = 2;
            } else {
                const Format& range = formats[*request.intervalsOf];
                list.emplace();
                // Without --size the intervals are asked for at the range's own width and height.
                list->size = size.value_or(FrameSize{range.width, range.height});
                try {
                    list->intervals = system->camera(camera.index)
                                          .FrameIntervals(range.index, {list->size.width, list->size.height});
                } catch (const zeldcam::Error& refusal) {
                    list->status = refusal.status();
                    exitStatus = 1;
                }
            }
        }
        if (request.json) {
            json["cameras"].push_back(CameraJson(camera, formats, list, request.intervalsOf));
        } else {
            PrintRanges(camera, formats);
            if (list)
                PrintIntervals(*request.intervalsOf, *list);
        }
    }
    // The JSON is printed once, after the loop, so that scripts receive a single document covering
    // every camera.
    if (request.json)
        std::cout << JsonText(json) << "\n";
    return exitStatus;
}

} // namespace

void AddFormatsCommand(CLI::App& app, const GlobalOptions& options) {
    auto request = std::make_shared<FormatsRequest>();
    CLI::App* command = app.add_subcommand(
        "formats", "List the data ranges each camera's capture pin publishes (the formats an application can "
                   "choose), or one range's frame intervals");
    command->add_flag("--json", request->json, "Print JSON for scripts");
    command
        ->add_option("--intervals", request->intervalsOf,
                     "Also list the frame intervals range INDEX offers (Format_7: measured packet size by "
                     "packet size)")
        ->type_name("INDEX");
    command
        ->add_option("--size", request->size,
                     "Image size for --intervals, WIDTHxHEIGHT (default: the range's own size)")
        ->type_name("WxH");
    // The lambda holds `options` by reference, so the GlobalOptions must outlive the parse.
    command->callback([request, &options] {
        if (!request->size.empty() && !request->intervalsOf)
            throw CLI::ValidationError("--size", "goes with --intervals INDEX");
        const int status = RunFormats(options, *request);
        // A nonzero status is thrown as CLI::RuntimeError so that CLI11 passes it out as the
        // program's exit code.
        if (status != 0)
            throw CLI::RuntimeError(status);
    });
}

} // namespace zeldcam::app
