// Captured frames as files: one picture per frame (PNG, PGM or the raw buffer), or one YUV4MPEG2
// stream for a whole capture, for every output format the driver delivers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace zeldcam::app {

// One delivered frame as the client's buffer holds it.
struct DeliveredFrame {
    const uint8_t* data = nullptr;
    uint32_t bytes = 0;  // DataUsed
    uint32_t fourcc = 0; // "Y800", "Y16 ", "UYVY", "RGB3", "RGB4", "BY8 "
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t lineBytes = 0; // unpadded rows; RGB rows are stored bottom-up
};

enum class Container { Png, Pgm, Raw, Y4m };

// "png", "pgm", "raw", "y4m"; nothing for anything else.
std::optional<Container> ParseContainer(const std::string& text);
// The container a path's extension names, or nothing.
std::optional<Container> ContainerOfPath(const std::string& path);
// Whether the path's last component has an extension ("shots/f.jpg" does, "shots.d/f" does not).
bool HasExtension(const std::string& path);
std::string ExtensionOf(Container container);

// Why `fourcc` frames cannot go into `container`, or empty when they can.
std::string ContainerRefusal(Container container, uint32_t fourcc);

// "shots/frame.png" and frame 7 give "shots/frame-000007.png"; a path without an extension gets
// the container's.
std::string NumberedPath(const std::string& path, Container container, uint64_t number);

// Writes one frame as a picture file (PNG, PGM or raw). Empty on success, else what went wrong.
std::string WriteFrameFile(const std::string& path, Container container, const DeliveredFrame& frame);

// A YUV4MPEG2 stream: a header from the first frame's geometry and rate, then FRAME records.
// Grey frames are "mono" ("mono16" for 16-bit), UYVY becomes planar 4:2:2, RGB planar 4:4:4 (BT.601).
class Y4mStream {
public:
    ~Y4mStream();
    // "-" is standard output. Empty on success.
    std::string Open(const std::string& path, const DeliveredFrame& first, double framesPerSecond);
    std::string Write(const DeliveredFrame& frame);
    void Close();

private:
    std::FILE* file_ = nullptr;
    bool ownsFile_ = false;
    std::string path_;
    std::vector<uint8_t> planes_; // conversion scratch, reused frame to frame
};

} // namespace zeldcam::app
