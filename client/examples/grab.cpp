// grab: the first program to read. It lists the cameras, sets a control and saves ten frames as
// PGM pictures (grab-0.pgm .. grab-9.pgm).
//   grab [PROFILE]          a built-in camera (color-f7, mono-fixed, ...) or a profile file
#include <zeldcam/zeldcam.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    // Any zeldcam::Error from listing, setting the control or streaming ends the program with its
    // message and exit code 1.
    try {
        zeldcam::SystemOptions options;
        // With an argument, that profile becomes the only camera; without one, the default options
        // decide.
        if (argc > 1)
            options.cameras = {argv[1]};
        const auto system = zeldcam::System::Open(options);
        for (const zeldcam::CameraIdentity& camera : system->cameras())
            std::cout << camera.index << ": " << camera.vendor << " " << camera.model << "\n";

        // Takes the first camera; brightness is set to 128 in its current mode, then read back.
        zeldcam::Camera& camera = system->camera(0);
        camera.SetControl("brightness", 128);
        std::cout << "brightness " << camera.control("brightness")->value << "\n";

        // The stream opens paused on the first Y800 format and runs only after Start.
        const auto stream = camera.OpenStream({.fourcc = "Y800"});
        stream->Start();
        for (int saved = 0; saved < 10; ++saved) {
            // Waits up to five seconds for each frame; a missing frame ends the program with code
            // 1.
            const std::optional<zeldcam::Frame> frame = stream->Next(std::chrono::seconds(5));
            if (!frame) {
                std::cerr << "grab: no frame came\n";
                return 1;
            }
            const zeldcam::StreamFormat& format = frame->format();
            std::ofstream picture("grab-" + std::to_string(saved) + ".pgm", std::ios::binary);
            // P5 is binary greyscale with a maximum of 255, one byte per pixel as Y800 gives.
            picture << "P5\n" << format.width << " " << format.height << "\n255\n";
            // Writes width bytes of each row, stepping by the stride; the frame is released when
            // the optional leaves scope at the end of the iteration.
            for (uint32_t row = 0; row < format.height; ++row)
                picture.write(reinterpret_cast<const char*>(frame->data() + size_t(row) * format.stride),
                              format.width);
            // The frame time is in 100 ns units on the stream's clock.
            std::cout << "frame " << frame->number() << " at " << frame->time() << " x 100 ns\n";
        }
        std::cout << "dropped " << stream->drops().total << "\n";
    } catch (const zeldcam::Error& error) {
        std::cerr << "grab: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
