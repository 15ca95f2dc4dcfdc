/*
 * Carries out `zeldcam pages`: RunPages picks one of four actions from a PagesRequest, results go
 * to the output stream and trouble goes through Messages to the error stream. Registration and
 * List first open the registry store in the state folder, then either run the page server's
 * registration export or read the registered class keys. Open attaches a display, starts the
 * simulated cameras and wraps the chosen camera's capture filter. It then shows the property frame
 * over the server's page classes or, given a screenshot folder, walks the pages and saves each one
 * as a PNG. Every path returns 0, kPagesFailed or kPagesRefused, which the subcommand's callback
 * turns into the exit status.
 */
#include "apps/zeldcam/pages_command.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "apps/zeldcam/camera_items.h"
#include "apps/zeldcam/json_text.h"
#include "apps/zeldcam/page_server.h"
#include "client/src/registry_session.h"
#include "client/src/simulated_system.h"
#include "apps/zeldcam/stack_internals.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/dshow/property_frame.h"
#include "platform/streamclass/capture_filter.h"
#include "platform/win32/gtk/gtk_display.h"
#include "platform/win32/utf8.h"

namespace zeldcam::app {
namespace {

// Prefixes each message with the command name and hands back an exit status, so a caller can write
// `return messages.Fail(...)` in one step. Refuse gives kPagesRefused for a request that cannot be
// met as asked; Fail gives kPagesFailed for something that went wrong.
class Messages {
public:
    explicit Messages(std::ostream& err) : err_(err) {}
    int Refuse(const std::string& message) { return Report(message, kPagesRefused); }
    int Fail(const std::string& message) { return Report(message, kPagesFailed); }

private:
    int Report(const std::string& message, int status) {
        err_ << "zeldcam pages: " << message << "\n";
        return status;
    }
    std::ostream& err_;
};

// A page title as a file name: "Video Control" -> "video-control".
std::string FileStem(std::string title) {
    // Only spaces become hyphens; every other character is lowercased and kept. The cast to
    // unsigned char keeps std::tolower defined for bytes above 127.
    for (char& c : title)
        c = c == ' ' ? '-' : char(std::tolower(static_cast<unsigned char>(c)));
    return title;
}

// The registry store in the state folder is opened before the server is loaded, as List also does
// before reading class keys.
int Registration(const GlobalOptions& global, bool registering, std::ostream& out, Messages& messages) {
    std::string error;
    if (!OpenRegistryStore(global.stateDir, error))
        return messages.Fail(error);
    const std::string path = PageServerPath();
    const HRESULT result = RunServerRegistration(path, registering, error);
    // A non-empty error means the library could not be used, so the HRESULT is not looked at. Only
    // a library that ran has its own HRESULT reported, through HresultText.
    if (!error.empty())
        return messages.Fail(error);
    if (FAILED(result))
        return messages.Fail(std::string(registering ? "DllRegisterServer" : "DllUnregisterServer") +
                             " failed: " + HresultText(result));
    out << (registering ? "registered the property pages of " : "unregistered the property pages of ") << path
        << "\n";
    return 0;
}

// The JSON form keeps each entry's keys in the order written because ordered_json keeps insertion
// order, and an empty registry gives an empty array there. The text form prints a hint when empty,
// otherwise two lines per class with placeholders for a missing server or threading model.
int List(const GlobalOptions& global, bool json, std::ostream& out, Messages& messages) {
    std::string error;
    if (!OpenRegistryStore(global.stateDir, error))
        return messages.Fail(error);
    const std::vector<RegisteredClass> classes = RegisteredClasses();
    if (json) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const RegisteredClass& entry : classes)
            list.push_back({{"clsid", entry.clsidText},
                            {"name", entry.name},
                            {"server", entry.server},
                            {"threadingModel", entry.threadingModel}});
        out << JsonText(list) << "\n";
        return 0;
    }
    if (classes.empty())
        out << "no classes are registered (zeldcam pages register registers the property pages)\n";
    for (const RegisteredClass& entry : classes)
        out << entry.clsidText << "  " << entry.name << "\n    "
            << (entry.server.empty() ? "(no server)" : entry.server)
            << "  ThreadingModel=" << (entry.threadingModel.empty() ? "(none)" : entry.threadingModel)
            << "\n";
    return 0;
}

// Shows each page in the frame and captures the frame into `dir`.
int Screenshots(PropertyFrame& frame, const std::string& dir, std::ostream& out, Messages& messages) {
    std::error_code created;
    std::filesystem::create_directories(dir, created);
    // Pages are numbered from 1 in file names: page index 0 titled "Video Control" in folder shots
    // becomes shots/1-video-control.png. The first page that cannot be selected or captured stops
    // the loop with kPagesFailed, and earlier files stay written. Each written path is printed on
    // its own line.
    for (size_t index = 0; index < frame.PageCount(); ++index) {
        if (FAILED(frame.SelectPage(index)))
            return messages.Fail("page " + std::to_string(index + 1) + " could not be shown");
        const std::string file = (std::filesystem::path(dir) / (std::to_string(index + 1) + "-" +
                                                                FileStem(frame.PageTitle(index)) + ".png"))
                                     .string();
        std::string error;
        if (!CaptureWindowPng(frame.Window(), file, error))
            return messages.Fail("cannot capture " + file + ": " + error);
        out << file << "\n";
    }
    return 0;
}

int Open(const GlobalOptions& global, const PagesRequest& request, std::ostream& out, Messages& messages) {
    std::string error;
    // The display is attached before anything else, so without one no camera is started.
    if (!AttachGtkDisplay(error))
        return messages.Fail("no display to show the pages on: " + error);
    SimulatedSystem system(global.Cameras(), global.stateDir, global.maxDmaBuffer);
    const std::vector<CameraReport> cameras = system.Survey();
    // An index past the surveyed cameras is a refusal (status 2), while a camera that exists but
    // failed to start is a failure (status 1).
    if (request.node >= cameras.size())
        return messages.Refuse("there is no camera " + std::to_string(request.node));
    const CameraReport& camera = cameras[request.node];
    if (!NT_SUCCESS(camera.startStatus))
        return messages.Fail(camera.profile + " did not start: " + StatusName(camera.startStatus));

    auto filter = ComPtr<streamclass::CaptureFilter>::Attach(
        streamclass::CaptureFilter::Create(system.Host(), system.DeviceOf(camera.node)));
    // The pages are given a single object, the filter seen through its IKsPropertySet base; the
    // static_cast picks that interface's pointer.
    IUnknown* objects[] = {static_cast<IKsPropertySet*>(filter.Get())};
    const std::u16string caption = Utf8ToUtf16(camera.vendor + " " + camera.model + " Properties");
    const std::vector<CLSID>& pages = PageClasses();
    // COM is initialised only after every early return above, so each path from here reaches
    // CoFreeUnusedLibraries and CoUninitialize. That is why `status` is held and not returned at
    // once.
    CoInitialize(nullptr);
    int status = 0;
    if (request.screenshotDir.empty()) {
        // No owner window, the caption built from vendor and model, one object, and the page
        // classes in PageClasses order.
        const HRESULT result = OleCreatePropertyFrame(nullptr, 0, 0, caption.c_str(), 1, objects,
                                                      ULONG(pages.size()), pages.data(), 0, 0, nullptr);
        if (FAILED(result))
            status = messages.Fail(PropertyFrameFailure(result));
    } else {
        // A PropertyFrame object is built so that Screenshots can select each page in turn and
        // capture the frame's window.
        std::unique_ptr<PropertyFrame> frame;
        const HRESULT result = PropertyFrame::Create(nullptr, caption.c_str(), 1, objects,
                                                     ULONG(pages.size()), pages.data(), frame);
        status = FAILED(result) ? messages.Fail(PropertyFrameFailure(result))
                                : Screenshots(*frame, request.screenshotDir, out, messages);
    }
    CoFreeUnusedLibraries();
    CoUninitialize();
    return status;
}

} // namespace

int RunPages(const GlobalOptions& global, const PagesRequest& request, std::ostream& out, std::ostream& err) {
    Messages messages(err);
    // The four cases cover every PagesAction value; the trailing return only answers a value
    // outside the enumeration.
    switch (request.action) {
    case PagesAction::Register:
        return Registration(global, true, out, messages);
    case PagesAction::Unregister:
        return Registration(global, false, out, messages);
    case PagesAction::List:
        return List(global, request.json, out, messages);
    case PagesAction::Open:
        return Open(global, request, out, messages);
    }
    return kPagesFailed;
}

void AddPagesCommand(CLI::App& app, const GlobalOptions& options) {
    auto* command = app.add_subcommand(
        "pages",
        "The property pages: register or unregister their server, list the registered classes, or open the "
        "property frame for a camera (--screenshot DIR writes one PNG per page instead)");
    // The request and action live in shared_ptrs so the callback, which runs after this function
    // has returned, still owns them. `options` is captured by reference and must outlive parsing.
    auto request = std::make_shared<PagesRequest>();
    auto action = std::make_shared<std::string>();
    // Leaving the word out leaves `action` empty, which the callback maps to Open.
    command->add_option("action", *action, "register, unregister or list; none opens the frame")
        ->check(CLI::IsMember({"register", "unregister", "list"}));
    command->add_flag("--json", request->json, "list: as JSON");
    command->add_option("--screenshot", request->screenshotDir, "Write one PNG per page into DIR and exit")
        ->type_name("DIR");
    command->add_option("--node", request->node, "The camera whose pages open (default 0)");
    command->callback([&options, request, action] {
        request->action = *action == "register"     ? PagesAction::Register
                          : *action == "unregister" ? PagesAction::Unregister
                          : *action == "list"       ? PagesAction::List
                                                    : PagesAction::Open;
        // A nonzero status leaves as CLI::RuntimeError carrying it, so 1 or 2 becomes the exit
        // code; the message has already gone to std::cerr.
        if (const int status = RunPages(options, *request, std::cout, std::cerr); status != 0)
            throw CLI::RuntimeError(status);
    });
}

} // namespace zeldcam::app
