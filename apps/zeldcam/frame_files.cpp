/*
 * Turns delivered frames into files. WriteFrameFile refuses frames shorter than a whole picture
 * and then picks a writer: PNG gets 8-bit grey directly, the high bytes of Y16, or a top-down
 * BGR24 copy of UYVY and RGB; PGM and raw write the buffer as it is. Y4mStream writes its header
 * from the first frame on Open, converts each frame to planar samples on Write, and on Close
 * flushes, closing only a file it opened. ContainerRefusal and the path helpers decide which
 * container a frame may go to and what it is named.
 */
#include "apps/zeldcam/frame_files.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>

#include "apps/zeldcam/png_writer.h"
#include "client/src/video_ranges.h"
#include "apps/zeldcam/stack_internals.h"
#include "driver_src/imaging/image_descriptor.h"

namespace zeldcam::app {
namespace {

using zeldcam::kFourccBy8;
using zeldcam::kFourccRgb24;
using zeldcam::kFourccRgb32;
using zeldcam::kFourccUyvy;
using zeldcam::kFourccY16;
using zeldcam::kFourccY800;

bool IsGrey8(uint32_t fourcc) {
    return fourcc == kFourccY800 || fourcc == kFourccBy8;
}
bool IsRgb(uint32_t fourcc) {
    return fourcc == kFourccRgb24 || fourcc == kFourccRgb32;
}

// Rounds to the nearest integer and then limits it to a byte: 300.4 gives 255, and -3.2 gives 0.
uint8_t Clamp(double value) {
    return uint8_t(std::clamp(std::lround(value), 0l, 255l));
}

// Full-range BT.601, as the camera encodes its YUV.
void YuvToBgr(int y, int u, int v, uint8_t* bgr) {
    bgr[0] = Clamp(y + 1.772 * (u - 128));
    bgr[1] = Clamp(y - 0.344136 * (u - 128) - 0.714136 * (v - 128));
    bgr[2] = Clamp(y + 1.402 * (v - 128));
}
// The inverse of YuvToBgr: white (255, 255, 255) gives y 255 and u, v 128, because the chroma
// weights of each row sum to zero.
void BgrToYuv(const uint8_t* bgr, uint8_t* y, uint8_t* u, uint8_t* v) {
    const double b = bgr[0], g = bgr[1], r = bgr[2];
    *y = Clamp(0.299 * r + 0.587 * g + 0.114 * b);
    *u = Clamp(128 - 0.168736 * r - 0.331264 * g + 0.5 * b);
    *v = Clamp(128 + 0.5 * r - 0.418688 * g - 0.081312 * b);
}

// The pixels of row `row` as shown from the top (RGB outputs are stored bottom-up).
const uint8_t* ShownRow(const DeliveredFrame& frame, uint32_t row) {
    // In a 480-row RGB frame, shown row 0 is stored row 479.
    const uint32_t stored = IsRgb(frame.fourcc) ? frame.height - 1 - row : row;
    return frame.data + size_t(stored) * frame.lineBytes;
}

std::vector<uint8_t> ToBgr24(const DeliveredFrame& frame) {
    // The output is tightly packed, width * 3 bytes per row, with the rows top-down whatever the
    // source order.
    std::vector<uint8_t> bgr(size_t(frame.width) * frame.height * 3);
    for (uint32_t row = 0; row < frame.height; ++row) {
        const uint8_t* in = ShownRow(frame, row);
        uint8_t* out = bgr.data() + size_t(row) * frame.width * 3;
        for (uint32_t x = 0; x < frame.width; ++x, out += 3) {
            if (frame.fourcc == kFourccUyvy) {
                // UYVY packs two pixels into four bytes, U Y0 V Y1: pixel 5 reads the group at
                // byte 8 and its Y at group[3], sharing U and V with pixel 4.
                const uint8_t* group = in + (x / 2) * 4;
                YuvToBgr(group[1 + 2 * (x & 1)], group[0], group[2], out);
            } else {
                // RGB32 pixels are four bytes wide; only the first three are copied, in stored
                // order, as blue, green and red.
                const uint8_t* pixel = in + size_t(x) * (frame.fourcc == kFourccRgb32 ? 4 : 3);
                std::copy(pixel, pixel + 3, out);
            }
        }
    }
    return bgr;
}

std::string WritePngFrame(const std::string& path, const DeliveredFrame& frame) {
    if (IsGrey8(frame.fourcc))
        return WritePng(path,
                        {frame.data, frame.width, frame.height, int64_t(frame.lineBytes), PngPixels::Grey8});
    if (frame.fourcc == kFourccY16) {
        // An 8-bit view: the most significant byte of each sample (the camera sends them first).
        std::vector<uint8_t> grey(size_t(frame.width) * frame.height);
        for (uint32_t row = 0; row < frame.height; ++row)
            for (uint32_t x = 0; x < frame.width; ++x)
                grey[size_t(row) * frame.width + x] = frame.data[size_t(row) * frame.lineBytes + 2 * x];
        return WritePng(path,
                        {grey.data(), frame.width, frame.height, int64_t(frame.width), PngPixels::Grey8});
    }
    const std::vector<uint8_t> bgr = ToBgr24(frame);
    return WritePng(path,
                    {bgr.data(), frame.width, frame.height, int64_t(frame.width) * 3, PngPixels::Bgr24});
}

std::string WriteBytes(const std::string& path, const std::string& header, const uint8_t* data,
                       size_t bytes) {
    // The stream is checked only after close, so a failed open, write or flush all lead to the
    // same message.
    std::ofstream out(path, std::ios::binary);
    out << header;
    out.write(reinterpret_cast<const char*>(data), std::streamsize(bytes));
    out.close();
    if (!out)
        return "cannot write " + path + ": " + std::strerror(errno);
    return {};
}

std::string WritePgmFrame(const std::string& path, const DeliveredFrame& frame) {
    // PGM keeps 16-bit samples most significant byte first, as the camera sends them.
    const uint32_t maxValue = frame.fourcc == kFourccY16 ? 65535 : 255;
    const std::string header = "P5\n" + std::to_string(frame.width) + " " + std::to_string(frame.height) +
                               "\n" + std::to_string(maxValue) + "\n";
    // Writes exactly lineBytes * height bytes, so any bytes the frame holds beyond the picture are
    // left out, unlike raw.
    return WriteBytes(path, header, frame.data, size_t(frame.lineBytes) * frame.height);
}

} // namespace

// The match is exact and case-sensitive: "PNG" gives nothing.
std::optional<Container> ParseContainer(const std::string& text) {
    if (text == "png")
        return Container::Png;
    if (text == "pgm")
        return Container::Pgm;
    if (text == "raw")
        return Container::Raw;
    if (text == "y4m")
        return Container::Y4m;
    return std::nullopt;
}

bool HasExtension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    // The last dot must come after the last slash; "dir/.profile" counts as having an extension.
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

std::optional<Container> ContainerOfPath(const std::string& path) {
    if (!HasExtension(path))
        return std::nullopt;
    // Only the text after the last dot is compared, so "a.tar.png" is PNG.
    return ParseContainer(path.substr(path.find_last_of('.') + 1));
}

std::string ExtensionOf(Container container) {
    switch (container) {
    case Container::Png:
        return "png";
    case Container::Pgm:
        return "pgm";
    case Container::Raw:
        return "raw";
    // The remaining value, Y4m.
    default:
        return "y4m";
    }
}

std::string ContainerRefusal(Container container, uint32_t fourcc) {
    // Only grey 8-bit, Y16, UYVY and RGB have converters; any other FourCC can go only to raw.
    const bool known = IsGrey8(fourcc) || fourcc == kFourccY16 || fourcc == kFourccUyvy || IsRgb(fourcc);
    if (!known && container != Container::Raw)
        return FourccText(fourcc) + " frames can only be written raw";
    if (container == Container::Pgm && !(IsGrey8(fourcc) || fourcc == kFourccY16))
        return "pgm holds grey pictures; " + FourccText(fourcc) + " frames go to png, y4m or raw";
    return {};
}

std::string NumberedPath(const std::string& path, Container container, uint64_t number) {
    char digits[32];
    // Six digits with zero padding; a larger number just widens, so 1234567 gives "-1234567".
    std::snprintf(digits, sizeof(digits), "-%06llu", static_cast<unsigned long long>(number));
    // The number goes before the extension only when that extension already names this container;
    // "f.jpg" with PNG gives "f.jpg-000007.png".
    if (ContainerOfPath(path) == container) {
        const size_t dot = path.find_last_of('.');
        return path.substr(0, dot) + digits + path.substr(dot);
    }
    return path + digits + "." + ExtensionOf(container);
}

std::string WriteFrameFile(const std::string& path, Container container, const DeliveredFrame& frame) {
    // Checked before choosing the container, so raw files also refuse short frames; the product is
    // taken in 64 bits so it cannot wrap.
    if (frame.bytes < uint64_t(frame.lineBytes) * frame.height)
        return "the frame holds " + std::to_string(frame.bytes) + " bytes, short of a whole picture";
    switch (container) {
    case Container::Png:
        return WritePngFrame(path, frame);
    case Container::Pgm:
        return WritePgmFrame(path, frame);
    case Container::Raw:
        // Raw keeps all DataUsed bytes, with no header.
        return WriteBytes(path, {}, frame.data, frame.bytes);
    default:
        return "a y4m stream is written with Y4mStream";
    }
}

// Closing here flushes the header and frames even when the caller never calls Close.
Y4mStream::~Y4mStream() {
    Close();
}

std::string Y4mStream::Open(const std::string& path, const DeliveredFrame& first, double framesPerSecond) {
    path_ = path;
    if (path == "-") {
        // Standard output is not owned, so Close flushes it but never closes it.
        file_ = stdout;
    } else {
        file_ = std::fopen(path.c_str(), "wb");
        ownsFile_ = true;
        if (!file_)
            return "cannot write " + path + ": " + std::strerror(errno);
    }
    // The header is fixed by the first frame, while Write converts each frame by its own FourCC.
    const char* colourSpace = IsGrey8(first.fourcc)         ? "mono"
                              : first.fourcc == kFourccY16  ? "mono16"
                              : first.fourcc == kFourccUyvy ? "422"
                                                            : "444";
    // The rate as a fraction with a millisecond's precision: 30000/1001 stays 29.97.
    const long numerator = std::lround(std::max(framesPerSecond, 0.001) * 1000);
    std::fprintf(file_, "YUV4MPEG2 W%u H%u F%ld:1000 Ip A1:1 C%s\n", first.width, first.height, numerator,
                 colourSpace);
    return std::ferror(file_) ? "cannot write " + path : std::string();
}

std::string Y4mStream::Write(const DeliveredFrame& frame) {
    const size_t pixels = size_t(frame.width) * frame.height;
    if (frame.bytes < uint64_t(frame.lineBytes) * frame.height)
        return "the frame holds " + std::to_string(frame.bytes) + " bytes, short of a whole picture";
    if (IsGrey8(frame.fourcc)) {
        // Rows are unpadded, so width * height consecutive bytes are the whole grey picture.
        planes_.assign(frame.data, frame.data + pixels);
    } else if (frame.fourcc == kFourccY16) {
        planes_.resize(pixels * 2); // little-endian samples in the stream
        for (size_t i = 0; i < pixels; ++i) {
            // Swaps each pair of bytes, turning the camera's most-significant-first order around.
            planes_[2 * i] = frame.data[2 * i + 1];
            planes_[2 * i + 1] = frame.data[2 * i];
        }
    } else if (frame.fourcc == kFourccUyvy) {
        planes_.resize(pixels * 2);
        uint8_t* y = planes_.data();
        uint8_t* u = y + pixels;
        // The U and V planes are each half as long as Y, because 4:2:2 keeps one chroma pair for
        // every two pixels across.
        uint8_t* v = u + pixels / 2;
        // Each four-byte group supplies two Y samples and one U and one V.
        for (size_t i = 0; i < pixels / 2; ++i) {
            u[i] = frame.data[4 * i];
            y[2 * i] = frame.data[4 * i + 1];
            v[i] = frame.data[4 * i + 2];
            y[2 * i + 1] = frame.data[4 * i + 3];
        }
    } else {
        // RGB goes through the top-down BGR copy first, so bottom-up rows are flipped before three
        // full planes of 4:4:4 are filled.
        const std::vector<uint8_t> bgr = ToBgr24(frame);
        planes_.resize(pixels * 3);
        for (size_t i = 0; i < pixels; ++i)
            BgrToYuv(&bgr[3 * i], &planes_[i], &planes_[pixels + i], &planes_[2 * pixels + i]);
    }
    // Each frame's planes follow a bare FRAME line with no parameters of its own.
    std::fputs("FRAME\n", file_);
    std::fwrite(planes_.data(), 1, planes_.size(), file_);
    return std::ferror(file_) ? "cannot write " + path_ : std::string();
}

void Y4mStream::Close() {
    // A stream that was never opened or is already closed does nothing; resetting file_ makes a
    // second Close, such as the destructor's, harmless.
    if (file_) {
        std::fflush(file_);
        if (ownsFile_)
            std::fclose(file_);
    }
    file_ = nullptr;
}

} // namespace zeldcam::app
