/*
 * SystemCore builds the simulated stack from the options and keeps its start-up warnings as
 * separate lines. System::Open surveys the stack and records an identity for every camera report.
 * It makes a Camera only for reports whose start succeeded, and leaves a null entry otherwise, so
 * that identities and cameras share indices. camera() turns an index into a Camera or into an
 * error that explains why there is none.
 */
#include "zeldcam/system.h"

#include <cstdlib>

#include "client/src/cores.h"
#include "sim/camera_profile.h"

namespace zeldcam {
namespace detail {

SystemCore::SystemCore(const SystemOptions& options) {
    // With no cameras named, the system runs one camera on the "color-f7" profile.
    const std::vector<std::string> profiles =
        options.cameras.empty() ? std::vector<std::string>{"color-f7"} : options.cameras;
    // Warnings are gathered in a string stream while the stack starts and split into lines
    // afterwards.
    std::stringstream startWarnings;
    try {
        system = std::make_unique<stack::SimulatedSystem>(
            profiles, options.stateDir.empty() ? System::DefaultStateDir() : options.stateDir,
            options.maxDmaBuffer, startWarnings);
    } catch (const sim::ProfileError& error) {
        // A profile the simulator cannot use is reported to the caller as a bad request, not as a
        // driver failure.
        throw Error(Error::Kind::Request, error.what());
    }
    for (std::string line; std::getline(startWarnings, line);)
        warnings.push_back(line);
    if (options.unpaced)
        system->RunUnpaced();
}

SystemCore::~SystemCore() {
    cameras.clear(); // their filters and pins go before the stack
    system.reset();  // the driver stores each camera's settings as it shuts down
}

namespace {

CameraIdentity IdentityOf(const stack::CameraReport& report, size_t index) {
    CameraIdentity identity;
    identity.index = index;
    identity.profile = report.profile;
    identity.vendor = report.vendor;
    identity.model = report.model;
    identity.description = report.description;
    identity.eui64 = report.eui64;
    identity.serial = report.serial;
    identity.nodeVendorId = report.nodeVendorId;
    identity.firmwareVersion = report.firmwareVersion;
    identity.started = NT_SUCCESS(report.startStatus);
    identity.startStatus = report.startStatus;
    return identity;
}

} // namespace
} // namespace detail

System::System(std::unique_ptr<detail::SystemCore> core) : core_(std::move(core)) {}

System::~System() = default;

std::unique_ptr<System> System::Open(const SystemOptions& options) {
    auto core = std::make_unique<detail::SystemCore>(options);
    const std::vector<stack::CameraReport> reports = core->system->Survey();
    for (size_t index = 0; index < reports.size(); ++index) {
        const stack::CameraReport& report = reports[index];
        // The identity is pushed first, so identities.back() is this camera's identity when
        // CameraCore is built.
        core->identities.push_back(detail::IdentityOf(report, index));
        // A failed start leaves a null slot instead of skipping it, which keeps camera(index)
        // aligned with cameras().
        core->cameras.push_back(NT_SUCCESS(report.startStatus)
                                    ? std::unique_ptr<Camera>(new Camera(std::make_unique<detail::CameraCore>(
                                          *core->system, report, core->identities.back())))
                                    : nullptr);
    }
    return std::unique_ptr<System>(new System(std::move(core)));
}

std::vector<CameraIdentity> System::cameras() const {
    return core_->identities;
}

Camera& System::camera(size_t index) {
    // An index past the end is the caller's mistake (Request); a camera that did not start is the
    // driver's (Driver) and carries its start status.
    if (index >= core_->cameras.size())
        throw Error(Error::Kind::Request, "there is no camera " + std::to_string(index));
    if (!core_->cameras[index]) {
        const CameraIdentity& identity = core_->identities[index];
        throw Error(Error::Kind::Driver,
                    "the camera " + identity.profile + " did not start (" + StatusName(identity.startStatus) +
                        ")",
                    identity.startStatus);
    }
    return *core_->cameras[index];
}

const std::vector<std::string>& System::warnings() const {
    return core_->warnings;
}

// Checks ZELDCAM_STATE_DIR, then XDG_STATE_HOME plus "/zeldcam", then HOME plus
// "/.local/state/zeldcam", then the current directory; a variable set to an empty string counts as
// unset.
std::string System::DefaultStateDir() {
    if (const char* dir = std::getenv("ZELDCAM_STATE_DIR"); dir && *dir)
        return dir;
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg)
        return std::string(xdg) + "/zeldcam";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/state/zeldcam";
}

std::vector<std::string> System::BuiltInProfiles() {
    return sim::BuiltinProfileNames();
}

} // namespace zeldcam
