#include "apps/zeldcam/formats_command.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "client/src/frame_size.h"
#include "apps/zeldcam/json_text.h"
#include "client/src/negotiation.h"
#include "client/src/simulated_system.h"
#include "apps/zeldcam/stack_internals.h"

namespace zeldcam::app {
namespace {

struct FormatsRequest {
    bool json = false;
    std::optional<uint32_t> intervalsOf; // --intervals INDEX
    std::string size;                    // --size WxH for it
};

// A range's frame-interval list, asked for at the chosen size (default: the range's own).
struct IntervalList {
    NTSTATUS status = 0;
    FrameSize size;
    std::vector<int64_t> intervals;
};

std::string Fps(int64_t interval) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.4g", FramesPerSecond(interval));
    return text;
}

std::string SizesOf(const RangeView& r) {
    if (!r.Scalable())
        return SizeText(r.width, r.height);
    return SizeText(r.minWidth, r.minHeight) + ".." + SizeText(r.maxWidth, r.maxHeight) + " step " +
           SizeText(r.granularityX, r.granularityY);
}

void PrintRanges(const CameraReport& camera) {
    std::cout << "camera " << camera.node << ": " << camera.vendor << " " << camera.model << "  (profile "
              << camera.profile << "), " << camera.ranges.size() << " ranges\n";
    if (!NT_SUCCESS(camera.startStatus)) {
        std::cout << "  start-up failed: " << StatusName(camera.startStatus) << "\n";
        return;
    }
    std::cout << "  range  fourcc  bits  size                            frames/s: avg (min..max)     "
                 "interval, 100 ns: avg (min..max)      sample bytes\n";
    for (const RangeView& r : camera.ranges) {
        char line[256];
        const std::string fps =
            Fps(r.avgInterval) + " (" + Fps(r.maxInterval) + ".." + Fps(r.minInterval) + ")";
        const std::string intervals = std::to_string(r.avgInterval) + " (" + std::to_string(r.minInterval) +
                                      ".." + std::to_string(r.maxInterval) + ")";
        std::snprintf(line, sizeof(line), "  %5u  %-6s  %4u  %-30s  %-28s %-38s %u\n", r.index,
                      r.fourcc.c_str(), r.bitCount, SizesOf(r).c_str(), fps.c_str(), intervals.c_str(),
                      r.sampleSize);
        std::cout << line;
    }
}

void PrintIntervals(uint32_t index, const IntervalList& list) {
    std::cout << "  range " << index << " at "
              << SizeText(int32_t(list.size.width), int32_t(list.size.height)) << ": ";
    if (!NT_SUCCESS(list.status)) {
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

nlohmann::ordered_json RangeJson(const RangeView& r) {
    return {{"index", r.index},
            {"fourcc", r.fourcc},
            {"bit_count", r.bitCount},
            {"width", r.width},
            {"height", r.height},
            {"min_width", r.minWidth},
            {"min_height", r.minHeight},
            {"max_width", r.maxWidth},
            {"max_height", r.maxHeight},
            {"granularity_x", r.granularityX},
            {"granularity_y", r.granularityY},
            {"avg_interval", r.avgInterval},
            {"min_interval", r.minInterval},
            {"max_interval", r.maxInterval},
            {"sample_size", r.sampleSize}};
}

nlohmann::ordered_json CameraJson(const CameraReport& camera, const std::optional<IntervalList>& list,
                                  std::optional<uint32_t> listIndex) {
    nlohmann::ordered_json ranges = nlohmann::ordered_json::array();
    for (const RangeView& r : camera.ranges) {
        nlohmann::ordered_json range = RangeJson(r);
        if (list && listIndex == r.index) {
            range["intervals_status"] = StatusName(list->status);
            range["intervals_size"] = {{"width", list->size.width}, {"height", list->size.height}};
            range["intervals"] = list->intervals;
        }
        ranges.push_back(range);
    }
    return {{"node", camera.node},
            {"profile", camera.profile},
            {"start_status", StatusName(camera.startStatus)},
            {"ranges", ranges}};
}

int RunFormats(const GlobalOptions& options, const FormatsRequest& request) {
    std::optional<FrameSize> size;
    if (!request.size.empty()) {
        size = ParseFrameSize(request.size);
        if (!size) {
            std::cerr << "zeldcam formats: " << FrameSizeRefusal(request.size) << "\n";
            return 2;
        }
    }
    SimulatedSystem system(options.Cameras(), options.stateDir, options.maxDmaBuffer);
    const std::vector<CameraReport> cameras = system.Survey();
    nlohmann::ordered_json json{{"cameras", nlohmann::ordered_json::array()}};
    int exitStatus = 0;
    for (const CameraReport& camera : cameras) {
        std::optional<IntervalList> list;
        if (request.intervalsOf) {
            if (*request.intervalsOf >= camera.ranges.size()) {
                std::cerr << "zeldcam formats: camera " << camera.node << " (" << camera.profile
                          << ") has no range " << *request.intervalsOf << " (it publishes "
                          << camera.ranges.size() << ")\n";
                exitStatus = 2;
            } else {
                const RangeView& range = camera.ranges[*request.intervalsOf];
                list.emplace();
                list->size = size.value_or(FrameSize{uint32_t(range.width), uint32_t(range.height)});
                list->status =
                    FrameIntervalsOf(system, camera.node, range.index, list->size, list->intervals);
                if (!NT_SUCCESS(list->status))
                    exitStatus = 1;
            }
        }
        if (request.json) {
            json["cameras"].push_back(CameraJson(camera, list, request.intervalsOf));
        } else {
            PrintRanges(camera);
            if (list)
                PrintIntervals(*request.intervalsOf, *list);
        }
    }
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
    command->callback([request, &options] {
        if (!request->size.empty() && !request->intervalsOf)
            throw CLI::ValidationError("--size", "goes with --intervals INDEX");
        const int status = RunFormats(options, *request);
        if (status != 0)
            throw CLI::RuntimeError(status);
    });
}

} // namespace zeldcam::app
