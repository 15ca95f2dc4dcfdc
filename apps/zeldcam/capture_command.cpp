/*
 * Implements `zeldcam capture`, which checks the options and starts a simulated system with
 * exactly one camera. It picks the first published range matching the fourcc and size, has the
 * driver's data intersection choose the exact format, and opens the capture pin. Reads are queued
 * in PAUSE, the pin runs, and Receive hands each delivered frame to a FrameSink until enough came,
 * Ctrl-C was pressed, or frames stopped. Bus resets from a ResetSchedule are provoked along the
 * way. Afterwards the driver's drop counters and reset figures go into a CaptureSummary, printed
 * as text or JSON. The SIGINT handler only sets an atomic flag that the loops poll.
 */
#include "apps/zeldcam/capture_command.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "client/src/delivery_watch.h"
#include "apps/zeldcam/frame_files.h"
#include "apps/zeldcam/json_text.h"
#include "client/src/negotiation.h"
#include "apps/zeldcam/option_checks.h"
#include "client/src/request_checks.h"
#include "apps/zeldcam/stack_internals.h"
#include "apps/zeldcam/reset_schedule.h"
#include "driver_src/device/device_extension.h"
#include "driver_src/device/reset_recovery.h"
#include "driver_src/stream/stream_extension.h"
#include "platform/streamclass/capture_pin.h"

namespace zeldcam::app {
namespace {

// This bounds each NextFrame wait, and so how late a Ctrl-C or a stall is noticed.
constexpr auto kFrameWait = std::chrono::milliseconds(200);
// This is 128 plus SIGINT's number 2, the shell's status for a process ended by Ctrl-C.
constexpr int kInterruptedExit = 130;
// Read buffers kept with the driver: at least what the pin's framing asks for, and enough that
// writing a frame (a PNG takes a few frame times) does not leave the driver without one.
constexpr ULONG kMinimumReads = 8;
// Upper bound that CLI::Range enforces on --bus-resets.
constexpr uint64_t kMaximumBusResets = 1 << 20;

// CLI11 fills this through a shared_ptr. interval and fps stay empty unless given, and the parser
// lets only one of them be set.
struct CaptureOptions {
    std::string format;
    std::string size;
    std::optional<int64_t> interval;
    std::optional<double> fps;
    uint64_t frames = 0;
    std::string output = "capture";
    std::string container;
    bool json = false;
    bool unpaced = false;
    bool singleFile = false; // raw frames one after another in one file
    uint64_t busResets = 0;
};

// A global because the signal handler can reach nothing else. RunCapture clears it before each
// capture.
std::atomic<bool> interrupted{false};

// The handler does nothing but store to the atomic flag. Receive and ProvokeDueResets check it
// between waits.
extern "C" void OnInterrupt(int) {
    interrupted = true;
}

// What the capture did, for the summary.
struct CaptureSummary {
    std::string profile;
    std::string format;
    uint32_t width = 0, height = 0;
    uint64_t delivered = 0, dropped = 0, srbDrops = 0, queueDrops = 0, dataDrops = 0;
    uint64_t refused = 0; // reads the driver completed without a frame
    // Bus resets provoked while capturing, those the driver saw (its generation count moved on),
    // the recoveries it ran, and the frames missing from the presentation times around them.
    uint64_t busResets = 0, resetsSeen = 0, recoveries = 0, framesLostAroundResets = 0;
    int64_t interval = 0; // the negotiated frame interval, 100 ns
    int64_t firstTime = 0, lastTime = 0;
    std::vector<std::string> files;
    bool interrupted = false;
    bool unpaced = false; // the camera did not wait for reads: frames sent meanwhile count as drops

    // Over a handful of frames the times of frames that arrived in a burst would give a rate above
    // what the camera sends at: the measure never exceeds the stream's own rate.
    double MeasuredFps() const {
        // Fewer than two frames, or no time between first and last, gives 0 rather than a division
        // by zero.
        if (delivered < 2 || lastTime <= firstTime)
            return 0;
        // For example, 31 frames spanning 10,000,000 (one second) measure 30 fps. With an interval
        // of 400000 the result is capped at 25.
        const double measured = double(delivered - 1) * 1e7 / double(lastTime - firstTime);
        return interval > 0 ? std::min(measured, 1e7 / double(interval)) : measured;
    }
};

// "Y16" names "Y16 "; codes are case-sensitive otherwise.
std::string PaddedFourcc(std::string text) {
    // resize pads with spaces up to four characters and cuts anything longer down to four.
    text.resize(4, ' ');
    return text;
}

// With no size asked, any range fits. Otherwise the bounds are inclusive. Steps are not checked
// here; SizeProblem does that after a range is chosen.
bool RangeFits(const RangeView& range, const std::optional<FrameSize>& size) {
    if (!size)
        return true;
    const auto w = int32_t(size->width), h = int32_t(size->height);
    return w >= range.minWidth && w <= range.maxWidth && h >= range.minHeight && h <= range.maxHeight;
}

// The first match in published order wins. The pointer points into camera.ranges, so `camera` must
// outlive it.
const RangeView* ChooseRange(const CameraReport& camera, const std::string& fourcc,
                             const std::optional<FrameSize>& size) {
    for (const RangeView& range : camera.ranges)
        if (range.fourcc == fourcc && RangeFits(range, size))
            return &range;
    return nullptr;
}

// An entry already in the text is skipped, so ranges repeating a fourcc and size appear once, e.g.
// "Y800 640x480, UYVY 640x480".
std::string AvailableFormats(const CameraReport& camera) {
    std::string text;
    for (const RangeView& range : camera.ranges) {
        const std::string entry =
            range.fourcc + " " + std::to_string(range.width) + "x" + std::to_string(range.height);
        if (text.find(entry) == std::string::npos)
            text += (text.empty() ? "" : ", ") + entry;
    }
    return text;
}

class Progress {
public:
    // The bar is drawn only when the output is not JSON and stderr is a terminal. Each Update
    // rewrites the line after a carriage return.
    Progress(uint64_t total, bool shown) : total_(total), shown_(shown && isatty(STDERR_FILENO)) {}
    void Update(uint64_t done) {
        if (!shown_)
            return;
        const int width = 30;
        // For example, 50 of 200 frames fill 50*30/200 = 7 cells. A total of 0 shows a full bar
        // instead of dividing by zero.
        const int filled = total_ ? int(done * width / total_) : width;
        std::cerr << "\r[" << std::string(filled, '#') << std::string(width - filled, ' ') << "] " << done
                  << "/" << total_ << " frames" << std::flush;
    }
    // Ends the bar's line so later output starts on a fresh one.
    ~Progress() {
        if (shown_)
            std::cerr << "\n";
    }

private:
    uint64_t total_;
    bool shown_;
};

// Where the frames go: numbered picture files, or one stream (y4m, or raw frames one after another
// in one file or on standard output).
class FrameSink {
public:
    FrameSink(const std::string& path, Container container, bool singleFile)
        : path_(path), container_(container), rawStream_(path == "-" || singleFile) {}
    ~FrameSink() { Close(); }
    FrameSink(const FrameSink&) = delete;
    FrameSink& operator=(const FrameSink&) = delete;

    std::string Take(const DeliveredFrame& frame, uint64_t number, double fps,
                     std::vector<std::string>& files) {
        if (container_ == Container::Y4m) {
            // The y4m stream opens on the first frame, because its header needs that frame's
            // layout and the rate. The path is listed once.
            if (!y4mOpen_) {
                if (std::string error = y4m_.Open(path_, frame, fps); !error.empty())
                    return error;
                y4mOpen_ = true;
                files.push_back(path_);
            }
            return y4m_.Write(frame);
        }
        if (rawStream_)
            return WriteToStream(frame, files);
        // A file is counted as written only once it is.
        const std::string file = NumberedPath(path_, container_, number);
        std::string error = WriteFrameFile(file, container_, frame);
        if (error.empty())
            files.push_back(file);
        return error;
    }

    // Ends the raw stream: what the system could not write at the close is an error too.
    std::string Close() {
        // exchange leaves stream_ null, so the destructor's second Close does nothing. stdout is
        // left open.
        FILE* stream = std::exchange(stream_, nullptr);
        if (stream == nullptr || stream == stdout)
            return {};
        // fclose flushes what is still buffered, so a write failure may only show up here.
        return std::fclose(stream) == 0 ? std::string()
                                        : "cannot write " + path_ + ": " + std::strerror(errno);
    }

private:
    std::string WriteToStream(const DeliveredFrame& frame, std::vector<std::string>& files) {
        const bool toStdout = path_ == "-";
        if (stream_ == nullptr) {
            // The file is opened on the first frame, so a capture that delivers nothing creates no
            // file.
            stream_ = toStdout ? stdout : std::fopen(path_.c_str(), "wb");
            if (stream_ == nullptr)
                return "cannot write " + path_ + ": " + std::strerror(errno);
            files.push_back(path_);
        }
        // A short write fails the frame. errno is not reported on this path.
        if (frame.bytes != std::fwrite(frame.data, 1, frame.bytes, stream_))
            return toStdout ? "cannot write to standard output" : "cannot write " + path_;
        return {};
    }

    std::string path_;
    Container container_;
    bool rawStream_;
    FILE* stream_ = nullptr; // the raw stream once its first frame came
    Y4mStream y4m_;
    bool y4mOpen_ = false;
};

DeviceExtension* DeviceOf(SimulatedSystem& system, size_t node) {
    // This reaches into the driver's own device extension to read its counters and generation.
    return static_cast<DeviceExtension*>(system.DeviceOf(node).extension);
}

// What the driver made of the resets: how far its generation count moved, and its recoveries.
void ReadResetStatistics(DeviceExtension* device, ULONG startGeneration, CaptureSummary& summary) {
    // Resets the driver noticed are the distance its generation count moved since the capture
    // began.
    summary.resetsSeen = CurrentGeneration(device) - startGeneration;
    if (device->Recovery)
        summary.recoveries = ULONG(std::atomic_ref(device->Recovery->Recoveries).load());
}

void ReadDriverStatistics(SimulatedSystem& system, size_t node, CaptureSummary& summary) {
    const StreamExtension* stream = OpenStreamOf(DeviceOf(system, node));
    // With no open stream, the summary keeps the drop counts it already had.
    if (!stream)
        return;
    summary.dropped = stream->Stats.DropCount.load();
    summary.srbDrops = stream->Stats.SrbDrops.load();
    summary.queueDrops = stream->Stats.QueueDrops.load();
    summary.dataDrops = stream->Stats.DataDrops.load();
}

nlohmann::ordered_json SummaryJson(const CaptureSummary& s) {
    return {{"profile", s.profile},       {"format", s.format},
            {"width", s.width},           {"height", s.height},
            {"delivered", s.delivered},   {"dropped", s.dropped},
            {"srb_drops", s.srbDrops},    {"queue_drops", s.queueDrops},
            {"data_drops", s.dataDrops},  {"fps", std::round(s.MeasuredFps() * 100) / 100},
            {"interval", s.interval},     {"first_time", s.firstTime},
            {"last_time", s.lastTime},    {"interrupted", s.interrupted},
            {"bus_resets", s.busResets},  {"resets_seen", s.resetsSeen},
            {"recoveries", s.recoveries}, {"frames_lost_around_resets", s.framesLostAroundResets},
            {"files", s.files},           {"unpaced", s.unpaced}};
}

void PrintSummary(std::ostream& out, const CaptureSummary& s) {
    out << "captured " << s.delivered << " " << s.format << " " << s.width << "x" << s.height
        << " frames from " << s.profile << (s.interrupted ? " (interrupted)" : "") << "\n";
    out << "  dropped      " << s.dropped << " (no read request " << s.srbDrops << ", no frame copy "
        << s.queueDrops << ", short frame " << s.dataDrops << ")\n";
    // The note on unpaced runs appears only when unpaced frames actually found no read waiting.
    if (s.unpaced && s.srbDrops > 0)
        out << "               unpaced, the camera sends as fast as the bus carries frames and does not wait "
               "for\n"
               "               reads: the frames it sent while no read was queued are the ones without a "
               "request\n";
    char fps[32];
    std::snprintf(fps, sizeof(fps), "%.2f", s.MeasuredFps());
    out << "  frame rate   " << fps << " frames/s measured from the presentation times\n";
    out << "  times        " << s.firstTime << " .. " << s.lastTime << " x 100 ns\n";
    if (s.busResets > 0)
        out << "  bus resets   " << s.busResets << " provoked, " << s.resetsSeen << " seen by the driver, "
            << s.recoveries << " recoveries; " << s.framesLostAroundResets << " frames lost around them\n";
    if (!s.files.empty())
        out << "  written      " << s.files.front() << (s.files.size() > 1 ? " .. " + s.files.back() : "")
            << " (" << s.files.size() << (s.files.size() == 1 ? " file" : " files") << ")\n";
}

// Provokes the resets due after the frames so far; Ctrl-C ends a long burst at once (the resets
// not provoked are not counted).
void ProvokeDueResets(bus1394::Bus& bus, ResetSchedule& resets, const CaptureSummary& summary) {
    // When Ctrl-C stops the loop early, `due` still holds the resets not provoked, and Withdraw
    // gives them back to the schedule.
    uint64_t due = resets.TakeDue(summary.delivered, summary.lastTime);
    for (; due > 0 && !interrupted; --due)
        bus.Reset();
    resets.Withdraw(due);
}

std::string StallMessage(std::chrono::milliseconds limit, const CaptureSummary& summary) {
    // The limit is rounded up to whole seconds: 1500 ms reads "2 s".
    std::string message = "no frame came for " + std::to_string((limit.count() + 999) / 1000) + " s";
    if (summary.dataDrops > 0)
        message +=
            " (the camera sent " + std::to_string(summary.dataDrops) + " frames short of a whole picture)";
    return message;
}

// Receives frames until enough came, the user interrupted, or the camera stopped sending; provokes
// the bus resets asked for on the way. A read the driver completes without a frame is sent again,
// unless the driver says the stream itself failed.
std::string Receive(streamclass::CapturePin& pin, const CaptureOptions& request, const DeliveredFrame& layout,
                    double fps, FrameSink& sink, SimulatedSystem& system, size_t node, ResetSchedule& resets,
                    CaptureSummary& summary) {
    Progress progress(request.frames, !request.json);
    // The stall limit is derived from the frame interval, e.g. 30 fps gives 333333 × 100 ns.
    const auto stallLimit = StallLimit(fps > 0 ? std::llround(1e7 / fps) : 0);
    auto lastFrame = std::chrono::steady_clock::now();
    DeliveryWatch watch;
    // Resets due before any frame arrives are provoked before the first wait.
    ProvokeDueResets(system.Bus(), resets, summary);
    while (summary.delivered < request.frames && !interrupted) {
        streamclass::CapturedFrame captured;
        if (!pin.NextFrame(&captured, kFrameWait)) {
            // The stall is measured from the last good frame, or from the start. Statistics are
            // read first so the message can mention short frames.
            if (std::chrono::steady_clock::now() - lastFrame > stallLimit) {
                ReadDriverStatistics(system, node, summary);
                return StallMessage(stallLimit, summary);
            }
            continue;
        }
        // A non-empty answer means the stream itself failed. The loop stops without requeuing that
        // slot.
        if (std::string trouble = watch.Completed(captured.status); !trouble.empty())
            return trouble;
        // Any other failing status gives the read back to the driver and counts it as refused.
        if (captured.status != STATUS_SUCCESS) {
            ++summary.refused;
            pin.Requeue(captured.slot);
            continue;
        }
        lastFrame = std::chrono::steady_clock::now();
        DeliveredFrame frame = layout;
        frame.data = captured.data;
        frame.bytes = captured.header.DataUsed;
        if (summary.delivered == 0)
            summary.firstTime = captured.header.PresentationTime.Time;
        summary.lastTime = captured.header.PresentationTime.Time;
        resets.FramePresented(summary.lastTime);
        // Take runs before Requeue because frame.data points into the slot's buffer, which goes
        // back to the driver with the slot. The frame counts as delivered even if writing it
        // failed. The error is returned only after the slot is requeued and resets are provoked.
        const std::string error = sink.Take(frame, summary.delivered, fps, summary.files);
        ++summary.delivered;
        pin.Requeue(captured.slot);
        progress.Update(summary.delivered);
        // No resets are provoked after the last frame.
        if (summary.delivered < request.frames)
            ProvokeDueResets(system.Bus(), resets, summary);
        if (!error.empty())
            return error;
    }
    return {};
}

// Frames may go into a folder that does not exist yet.
std::string MakeParentDirectory(const std::string& path) {
    if (path == "-")
        return {};
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code error;
    // An existing folder is not an error. error_code is set only when making the folder fails.
    if (!parent.empty())
        std::filesystem::create_directories(parent, error);
    return error ? "cannot make " + parent.string() + ": " + error.message() : std::string();
}

// Status 2 marks a request that cannot be served as given; 1 marks a failure while running.
int Fail(const std::string& message, int status = 1) {
    std::cerr << "zeldcam capture: " << message << "\n";
    return status;
}

int RunCapture(const GlobalOptions& options, const CaptureOptions& request) {
    // The survey below is read at index 0, so exactly one camera is required.
    if (options.Cameras().size() != 1)
        return Fail("give one camera (--camera PROFILE); it captures from one pin", 2);
    std::optional<FrameSize> size;
    if (!request.size.empty() && !(size = ParseFrameSize(request.size)))
        return Fail(FrameSizeRefusal(request.size), 2);
    // Without --container, the kind comes from the output's extension.
    std::optional<Container> container =
        request.container.empty() ? ContainerOfPath(request.output) : ParseContainer(request.container);
    if (!request.container.empty() && !container)
        return Fail("--container is one of png, pgm, raw, y4m", 2);
    // An unknown extension is refused unless the path is an existing folder, where it names no
    // file.
    if (!container && HasExtension(request.output) && !std::filesystem::is_directory(request.output))
        return Fail(
            "--output " + request.output +
                ": no container goes by that extension (png, pgm, raw, y4m); name one with --container",
            2);
    if (!container)
        container = Container::Png;
    // A folder takes the frames inside it; a path ending in a slash names one, made if need be.
    const std::string output =
        std::filesystem::is_directory(request.output) || request.output.ends_with('/')
            ? (std::filesystem::path(request.output) / ("frame." + ExtensionOf(*container))).string()
            : request.output;
    if (request.singleFile && *container != Container::Raw)
        return Fail(
            "--single-file keeps raw frames in one file: give --container raw (y4m is one file already)", 2);
    if (request.output == "-" && (*container == Container::Png || *container == Container::Pgm))
        return Fail("standard output takes a y4m or raw stream, not " + ExtensionOf(*container) + " pictures",
                    2);
    const std::string fourcc = PaddedFourcc(request.format);
    if (std::string error = MakeParentDirectory(output); !error.empty())
        return Fail(error);

    SimulatedSystem system(options.Cameras(), options.stateDir, options.maxDmaBuffer);
    // Unpaced mode is set before the survey starts the camera.
    if (request.unpaced)
        system.RunUnpaced();
    const CameraReport camera = system.Survey().at(0);
    if (!NT_SUCCESS(camera.startStatus))
        return Fail("the camera did not start (" + StatusName(camera.startStatus) + ")");
    const RangeView* range = ChooseRange(camera, fourcc, size);
    if (!range)
        return Fail(camera.profile + " offers no " + fourcc + (size ? " at " + request.size : "") +
                        " (it offers " + AvailableFormats(camera) + "; see zeldcam formats)",
                    2);
    if (std::string refusal = ContainerRefusal(*container, FourccCode(fourcc)); !refusal.empty())
        return Fail(refusal, 2);

    if (size)
        if (std::string problem = SizeProblem(LimitsOf(*range), *size); !problem.empty())
            return Fail(problem, 2);
    NegotiationRequest negotiation{size, request.interval};
    // For example, --fps 29.97 becomes llround(1e7 / 29.97) = 333667.
    if (request.fps)
        negotiation.interval = std::llround(1e7 / *request.fps);
    // The rate is checked only when one was asked for and the driver lists intervals. If listing
    // fails, the check is skipped and the intersection decides alone.
    if (negotiation.interval) {
        std::vector<int64_t> offered;
        // Intervals are listed at the asked size, or at the range's own size when none was given.
        const FrameSize at = size.value_or(FrameSize{uint32_t(range->width), uint32_t(range->height)});
        if (NT_SUCCESS(FrameIntervalsOf(system, camera.node, range->index, at, offered))) {
            std::sort(offered.begin(), offered.end());
            if (std::string problem = RateProblem(LimitsOf(*range), offered, *negotiation.interval);
                !problem.empty())
                return Fail(problem, 2);
        }
    }
    std::vector<uint8_t> format;
    NTSTATUS status = IntersectRange(system, camera.node, *range, negotiation, format);
    if (!NT_SUCCESS(status))
        return Fail("the driver refused the format (data intersection: " + StatusName(status) + ")");
    // The intersection's bytes are read as a video-info-header format. Its bitmap header and
    // AvgTimePerFrame set the layout, rate and read size.
    const auto& chosen = *reinterpret_cast<const KS_DATAFORMAT_VIDEOINFOHEADER*>(format.data());
    const KS_BITMAPINFOHEADER& bitmap = chosen.VideoInfoHeader.bmiHeader;

    std::unique_ptr<streamclass::CapturePin> pin;
    status = streamclass::CapturePin::Open(system.Host(), system.DeviceOf(camera.node), format, &pin);
    if (!NT_SUCCESS(status))
        return Fail("the pin did not open (" + StatusName(status) + ")");
    KSALLOCATOR_FRAMING framing{};
    ULONG returned = 0;
    // When the framing property fails, only kMinimumReads decides how many reads are queued.
    const bool framed =
        NT_SUCCESS(pin->GetProperty(KSPROPSETID_Connection, KSPROPERTY_CONNECTION_ALLOCATORFRAMING, &framing,
                                    sizeof(framing), &returned));
    CaptureSummary summary;
    summary.profile = camera.profile;
    summary.format = fourcc;
    summary.unpaced = request.unpaced;
    summary.interval = chosen.VideoInfoHeader.AvgTimePerFrame;
    summary.width = uint32_t(bitmap.biWidth);
    // A negative biHeight marks top-down rows, so the summary keeps only the magnitude.
    summary.height = uint32_t(std::abs(bitmap.biHeight));
    const DeliveredFrame layout{nullptr,
                                0,
                                FourccCode(fourcc),
                                summary.width,
                                summary.height,
                                uint32_t(uint64_t(bitmap.biBitCount) * summary.width / 8)};
    // 30 fps stands in when the format names no interval, for the stall limit and the y4m header.
    const double fps = chosen.VideoInfoHeader.AvgTimePerFrame > 0
                           ? 1e7 / double(chosen.VideoInfoHeader.AvgTimePerFrame)
                           : 30;

    ResetSchedule resets(request.busResets, request.frames, chosen.VideoInfoHeader.AvgTimePerFrame);
    DeviceExtension* device = DeviceOf(system, camera.node);
    // Taken before running, so ReadResetStatistics can measure how far the generation moved.
    const ULONG startGeneration = CurrentGeneration(device);

    interrupted = false;
    // The previous SIGINT handler is put back only after the pin is closed, so Ctrl-C stays caught
    // through shutdown.
    auto previousHandler = std::signal(SIGINT, OnInterrupt);
    status = pin->SetState(KSSTATE_PAUSE);
    // Reads are queued in PAUSE, before RUN, so the driver has requests waiting when frames start.
    // Each read holds biSizeImage bytes.
    pin->QueueReads(std::max(framed ? framing.Frames : 0, kMinimumReads), bitmap.biSizeImage);
    if (NT_SUCCESS(status))
        status = pin->SetState(KSSTATE_RUN);
    std::string error = NT_SUCCESS(status) ? "" : "the pin did not run (" + StatusName(status) + ")";
    // The sink is built even when running failed, so it is closed the same way on every path.
    FrameSink sink(output, *container, request.singleFile);
    if (error.empty())
        error = Receive(*pin, request, layout, fps, sink, system, camera.node, resets, summary);
    // A close failure is reported only when nothing failed before it. The file list is cleared so
    // the summary names no file.
    if (std::string closing = sink.Close(); !closing.empty() && error.empty()) {
        error = closing;
        summary.files.clear();
    }
    // Counters are read after PAUSE but before STOP and Close, while OpenStreamOf can still find
    // the stream.
    pin->SetState(KSSTATE_PAUSE);
    ReadDriverStatistics(system, camera.node, summary);
    summary.busResets = resets.Provoked();
    summary.framesLostAroundResets = resets.FramesLost();
    ReadResetStatistics(device, startGeneration, summary);
    pin->SetState(KSSTATE_STOP);
    pin->Close();
    std::signal(SIGINT, previousHandler);
    summary.interrupted = interrupted;

    // When frames go to standard output, the summary goes to stderr so it stays out of the stream.
    std::ostream& out = request.output == "-" ? std::cerr : std::cout;
    if (request.json)
        out << JsonText(SummaryJson(summary)) << "\n";
    else
        PrintSummary(out, summary);
    if (!error.empty())
        return Fail(error);
    // An interrupted capture exits with 130 even though its summary was printed.
    return summary.interrupted ? kInterruptedExit : 0;
}

} // namespace

void AddCaptureCommand(CLI::App& app, const GlobalOptions& options) {
    // Held by a shared_ptr for the same reason as in `cameras`: the callback outlives this
    // function.
    auto request = std::make_shared<CaptureOptions>();
    CLI::App* command = app.add_subcommand(
        "capture", "Capture frames from a camera through the driver's capture pin and write them to files");
    command
        ->add_option("--format", request->format,
                     "Output format: Y800, Y16, UYVY, RGB3, RGB4, BY8 in any case (see zeldcam formats)")
        ->transform(FourccInAnyCase())
        ->required()
        ->type_name("FOURCC")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    command->add_option("--size", request->size, "Image size (default: the first range's own)")
        ->type_name("WxH");
    auto* interval = command->add_option("--interval", request->interval, "Frame interval in 100 ns units")
                         ->type_name("T")
                         ->check(CLI::PositiveNumber);
    auto* fps = command->add_option("--fps", request->fps, "Frame rate, frames per second")
                    ->type_name("F")
                    ->check(FinitePositiveNumber());
    // --interval and --fps name the same thing, so only one may be given.
    interval->excludes(fps);
    command->add_option("--frames", request->frames, "Frames to capture")
        ->required()
        ->type_name("N")
        ->check(CLI::Range(uint64_t(1), uint64_t(1) << 40))
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    command
        ->add_option(
            "--output", request->output,
            "Where frames go: a path (numbered per frame for png, pgm and raw) or - for standard output "
            "(default: capture)")
        ->type_name("PATH")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    command
        ->add_option("--container", request->container,
                     "png, pgm, raw or y4m (default: from the path, else png)")
        ->type_name("KIND");
    command->add_flag(
        "--single-file", request->singleFile,
        "With raw frames: write them one after another into OUTPUT itself, as to standard output");
    command->add_flag(
        "--unpaced", request->unpaced,
        "Run the camera and bus as fast as frames are taken, not at the frame rate (for measurements)");
    command
        ->add_option(
            "--bus-resets", request->busResets,
            "Bus resets to provoke while capturing, spread over the frames; the summary reports what "
            "they cost")
        ->type_name("N")
        ->check(CLI::Range(uint64_t(0), kMaximumBusResets))
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    command->add_flag("--json", request->json, "Print the summary as JSON for scripts");
    command->callback([request, &options] {
        const int status = RunCapture(options, *request);
        // A non-zero status becomes CLI::RuntimeError, which the application turns into its exit
        // status.
        if (status != 0)
            throw CLI::RuntimeError(status);
    });
}

} // namespace zeldcam::app
