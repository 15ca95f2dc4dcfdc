/*
 * Runs `zeldcam view`. RunView checks the parsed request, attaches the GTK display and builds a
 * ViewWindow. It then drives the window's main loop until the window closes or until the asked
 * number of frames has arrived. It maps the outcome to an exit status: 0, kViewFailed,
 * kViewRefused or kViewInterrupted. AddViewCommand registers the options into a shared ViewRequest
 * and calls RunView from the subcommand callback, turning a nonzero status into a
 * CLI::RuntimeError.
 */
#include "apps/zeldcam/view_command.h"

#include "client/src/delivery_watch.h"
#include "apps/zeldcam/stack_internals.h"
#include "apps/zeldcam/option_checks.h"
#include "apps/zeldcam/viewer/view_window.h"
#include "platform/win32/gtk/gtk_display.h"

namespace zeldcam::app {
namespace {

int Report(std::ostream& err, const std::string& message, int status) {
    err << "zeldcam view: " << message << "\n";
    return status;
}

// Picks the most specific reason in this order: a closed window, then no open stream, then a stall
// with no new frame.
std::string WhyFramesDidNotCome(const ViewWindow& window, uint64_t frames) {
    if (window.Closed()) {
        return "the window was closed before " + std::to_string(frames) + " frames";
    }
    if (window.View() == nullptr || !window.View()->IsOpen()) {
        return "no format is open";
    }
    return "no frame came for " + std::to_string(kStallLimit.count()) + " s";
}

} // namespace

int RunView(const GlobalOptions& global, const ViewRequest& request, std::ostream& out, std::ostream& err) {
    ViewSettings settings;
    settings.cameras = global.Cameras();
    settings.stateDir = global.stateDir;
    settings.fourcc = request.format;
    settings.fps = request.fps;
    // ParseFrameSize's result is stored into settings.size inside the condition; an empty result
    // refuses the run with kViewRefused before any display is touched.
    if (!request.size.empty() && !(settings.size = ParseFrameSize(request.size))) {
        return Report(err, FrameSizeRefusal(request.size), kViewRefused);
    }
    // Without --frames the window runs until it is closed, so there would be no moment at which to
    // take the screenshot.
    if (!request.screenshot.empty() && request.frames == 0) {
        return Report(err, "--screenshot needs --frames N (the frames to show first)", kViewRefused);
    }
    std::string error;
    // The display must be attached before the ViewWindow is built, since its constructor creates
    // the GTK widgets.
    if (!AttachGtkDisplay(error)) {
        return Report(err, "no display to show the picture on: " + error, kViewFailed);
    }
    ViewWindow window(std::move(settings));
    // AskRefused is set when the format, size or rate asked for cannot be opened. A camera that
    // merely fails to start still gets its window, with the error in the status line.
    if (!window.AskRefused().empty()) {
        return Report(err, window.AskRefused(), kViewRefused);
    }
    // A signal destroys the window and marks it interrupted, so either loop below ends and the run
    // reports kViewInterrupted.
    window.CloseOnInterrupt();
    if (request.frames == 0) {
        window.RunUntilClosed();
        return window.Interrupted() ? kViewInterrupted : 0;
    }
    // False when the window closed, when no stream was open, or when no new frame came within
    // kStallLimit.
    const bool arrived = window.RunUntilFrames(request.frames, kStallLimit);
    if (window.Interrupted()) {
        return kViewInterrupted;
    }
    if (arrived && !request.screenshot.empty()) {
        error = window.Screenshot(request.screenshot);
    }
    // The status line is printed even when the frames did not come, before the reason goes to err.
    out << window.Status() << "\n";
    if (!arrived) {
        return Report(err, WhyFramesDidNotCome(window, request.frames), kViewFailed);
    }
    if (!error.empty()) {
        return Report(err, "cannot write " + request.screenshot + ": " + error, kViewFailed);
    }
    return 0;
}

void AddViewCommand(CLI::App& app, const GlobalOptions& options) {
    // Held by shared_ptr so that the callback, which outlives this function, still owns the parsed
    // values; `options` is captured by reference and must outlive parsing.
    auto request = std::make_shared<ViewRequest>();
    CLI::App* command = app.add_subcommand(
        "view", "Show a camera's live picture in a window, with its property pages, snapshots and recording");
    command
        ->add_option("--format", request->format,
                     "Output format: Y800, Y16, UYVY, RGB3, RGB4, BY8 in any case (see zeldcam formats)")
        ->transform(FourccInAnyCase())
        ->type_name("FOURCC");
    command->add_option("--size", request->size, "Image size (default: the range's own)")->type_name("WxH");
    command->add_option("--fps", request->fps, "Frame rate, frames per second")
        ->type_name("F")
        ->check(FinitePositiveNumber());
    command->add_option("--frames", request->frames, "Show this many frames, then exit")
        ->type_name("N")
        ->check(CLI::Range(uint64_t(1), uint64_t(1) << 40));
    command
        ->add_option("--screenshot", request->screenshot,
                     "After --frames N frames, write the window as a PNG")
        ->type_name("FILE");
    command->callback([request, &options] {
        if (const int status = RunView(options, *request, std::cout, std::cerr); status != 0) {
            // CLI11 carries the status out as the exit code of the run.
            throw CLI::RuntimeError(status);
        }
    });
}

} // namespace zeldcam::app
