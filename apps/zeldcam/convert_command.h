// "zeldcam convert": runs the driver's image engine on a raw frame file, the way the driver
// converts a camera frame, and writes the exact destination buffer or a viewable PNG.
#pragma once

#include <ostream>
#include <string>

#include <CLI/CLI.hpp>

namespace zeldcam::app {

// Exit status of a conversion the engine or the processor cannot do.
inline constexpr int kConvertRefused = 2;

struct ConvertRequest {
    std::string From;          // "BA81", "GBRG", "GRBG", "RGGB" or "Y800"
    std::string To;            // "RGB3", "RGB4" or "BY8"
    std::string Size;          // "WxH"
    std::string Tier = "auto"; // scalar, sse2, ssse3, sse41, avx2 or auto (what the processor offers)
    std::string Matrix;        // "m0,...,m8", 64 = 1.0; empty leaves the colour matrix off
    bool Smoothing = false;
    std::string Overlay; // text drawn at (20, 20); empty draws nothing
    std::string Input;   // raw frame as the camera sends it
    std::string Output;  // ".png": viewable picture; anything else: the destination buffer
};

// Runs one conversion; reports problems on err. Returns 0, kConvertRefused, or 1 for I/O errors.
int RunConvert(const ConvertRequest& request, std::ostream& err);

// Adds the "convert" subcommand to the application.
void AddConvertCommand(CLI::App& app);

} // namespace zeldcam::app
