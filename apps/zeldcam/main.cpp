// zeldcam: the command line over the capture stack and its simulated cameras.
#include <CLI/CLI.hpp>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <limits>

#include "apps/zeldcam/cameras_command.h"
#include "apps/zeldcam/capture_command.h"
#include "apps/zeldcam/controls_command.h"
#include "apps/zeldcam/convert_command.h"
#include "apps/zeldcam/defects_command.h"
#include "apps/zeldcam/formats_command.h"
#include "apps/zeldcam/global_options.h"
#include "apps/zeldcam/items_command.h"
#include "apps/zeldcam/negotiate_command.h"
#include "apps/zeldcam/pages_command.h"
#include "apps/zeldcam/profile_command.h"
#include "apps/zeldcam/property_command.h"
#include "apps/zeldcam/settings_command.h"
#include "apps/zeldcam/view_command.h"
#include "sim/camera_profile.h"
#include "zeldcam/error.h"

// The status of a command line that cannot be carried out as written.
constexpr int kUsageError = 2;

namespace {

// The first word of the command line that is neither an option nor an option's value: the
// command the user meant, or empty when there is none.
std::string CommandWord(const CLI::App& app, int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (!word.starts_with("-"))
            return word;
        // A global option written without '=' takes the next word as its value.
        if (word.find('=') == std::string::npos) {
            const CLI::Option* option = app.get_option_no_throw(word);
            if (option != nullptr && option->get_type_size() != 0)
                ++i;
        }
    }
    return {};
}

bool IsCommand(const CLI::App& app, const std::string& word) {
    const std::function<bool(const CLI::App*)> named = [&word](const CLI::App* command) {
        return command->check_name(word);
    };
    return !app.get_subcommands(named).empty();
}

// A command line the parser refused: an unknown command is named as such (the parser would only
// say that a command is required), anything else as the parser words it. Help is an answer.
int UsageError(CLI::App& app, const CLI::ParseError& error, int argc, char** argv) {
    if (error.get_exit_code() == 0)
        return app.exit(error);
    const std::string word = CommandWord(app, argc, argv);
    if (!word.empty() && !IsCommand(app, word)) {
        std::cerr << "zeldcam: unknown command '" << word << "' (zeldcam --help lists the commands)\n";
        return kUsageError;
    }
    app.exit(error);
    return kUsageError;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"zeldcam - IIDC camera capture stack on a simulated 1394 bus"};
    app.require_subcommand(1);
    app.set_version_flag("--version", "zeldcam " ZELDCAM_VERSION);
    // Global options may follow the subcommand too: `zeldcam cameras --camera color-f7`.
    app.fallthrough();
    zeldcam::app::GlobalOptions options;
    options.stateDir = zeldcam::System::DefaultStateDir();

    std::string profiles;
    for (const auto& name : sim::BuiltinProfileNames())
        profiles += (profiles.empty() ? "" : ", ") + name;
    app.add_option("--camera", options.cameras,
                   "Camera to simulate: a built-in profile (" + profiles +
                       ") or a JSON file; repeatable. "
                       "Default: color-f7")
        ->type_name("PROFILE");
    app.add_option("--state-dir", options.stateDir,
                   "Where camera settings are kept (also ZELDCAM_STATE_DIR; default $XDG_STATE_HOME/zeldcam)")
        ->type_name("DIR");
    app.add_option("--max-dma-buffer", options.maxDmaBuffer,
                   "Largest DMA buffer the host controller reports, in bytes (default 16 MiB)")
        ->type_name("BYTES")
        ->check(CLI::Range(uint64_t(1), std::numeric_limits<uint64_t>::max()));

    zeldcam::app::AddCamerasCommand(app, options);
    zeldcam::app::AddCaptureCommand(app, options);
    zeldcam::app::AddControlsCommand(app, options);
    zeldcam::app::AddConvertCommand(app);
    zeldcam::app::AddDefectsCommand(app, options);
    zeldcam::app::AddFormatsCommand(app, options);
    zeldcam::app::AddItemsCommand(app, options);
    zeldcam::app::AddNegotiateCommand(app, options);
    zeldcam::app::AddPagesCommand(app, options);
    zeldcam::app::AddProfileCommand(app);
    zeldcam::app::AddPropertyCommand(app, options);
    zeldcam::app::AddSettingsCommand(app, options);
    zeldcam::app::AddViewCommand(app, options);

    try {
        app.parse(argc, argv);
    } catch (const CLI::RuntimeError& error) {
        return error.get_exit_code(); // a command's own status, its message already printed
    } catch (const CLI::ParseError& error) {
        return UsageError(app, error, argc, argv);
    } catch (const sim::ProfileError& error) {
        std::cerr << "zeldcam: " << error.what() << "\n";
        return 2;
    } catch (const zeldcam::Error& error) {
        std::cerr << "zeldcam: " << error.what() << "\n";
        return error.kind() == zeldcam::Error::Kind::Request ? 2 : 1;
    } catch (const std::exception& error) {
        // Nothing ends the program unexplained: what escaped a command is said, not aborted on.
        std::cerr << "zeldcam: " << error.what() << "\n";
        return 1;
    } catch (...) {
        std::cerr << "zeldcam: the command failed for a reason it could not name\n";
        return 1;
    }
    return 0;
}
