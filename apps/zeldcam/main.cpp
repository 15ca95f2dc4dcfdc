// zeldcam: the command line over the capture stack and its simulated cameras.
#include <CLI/CLI.hpp>

#include "apps/zeldcam/convert_command.h"

int main(int argc, char** argv) {
    CLI::App app{"zeldcam - IIDC camera capture stack on a simulated 1394 bus"};
    app.require_subcommand(1);
    zeldcam::app::AddConvertCommand(app);
    CLI11_PARSE(app, argc, argv);
    return 0;
}
