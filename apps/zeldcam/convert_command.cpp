/*
 * Implements "zeldcam convert", which turns one raw frame file into a buffer through the driver's
 * image routines. It parses the size, checks the format pair, resolves the tier to processor
 * feature words, and reads exactly one byte per pixel. It then runs either the demosaic path or
 * the grey path into a Destination shaped like the buffer the driver fills, optionally draws
 * overlay text, and writes raw bytes or a PNG. Failures travel up as Refused or IoFailed
 * exceptions, and RunConvert maps them to kConvertRefused and 1.
 */
#include "apps/zeldcam/convert_command.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "client/src/frame_size.h"
#include "apps/zeldcam/stack_internals.h"
#include "apps/zeldcam/option_checks.h"
#include "apps/zeldcam/png_writer.h"
#include "driver_src/imaging/cpu_features.h"
#include "driver_src/imaging/demosaic.h"
#include "driver_src/imaging/frame_copy.h"
#include "driver_src/imaging/grey_expand.h"
#include "driver_src/imaging/image_descriptor.h"
#include "driver_src/imaging/text_overlay.h"
#include "platform/common/bounded_read.h"

namespace zeldcam::app {

namespace {

// A conversion the engine or the processor cannot do: exit status kConvertRefused.
class Refused : public std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A file that cannot be read or written: exit status 1.
class IoFailed : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The two processor feature words the engine is given.
struct FeatureWords {
    uint32_t Flags;    // CpuFeatureFlags()
    uint32_t Extended; // CpuExtendedFeatureFlags()
};

// Pairs a --tier name with the feature words a processor offering up to that tier would report.
struct TierName {
    const char* Name;
    FeatureWords Words;
};
// Each tier as a processor offering up to it reports itself, so every routine picks its tier
// by its own rule.
constexpr TierName kTierNames[] = {
    {"scalar", {0, 0}},
    {"sse2", {kCpuSse2, 0}},
    {"ssse3", {kCpuSse2 | kCpuSsse3, 0}},
    {"sse41", {kCpuSse2 | kCpuSsse3 | kCpuSse41, 0}},
    {"avx2", {kCpuSse2 | kCpuSsse3 | kCpuSse41, kCpuExtAvx2}},
    {"avx512", {kCpuSse2 | kCpuSsse3 | kCpuSse41, kCpuExtAvx2 | kCpuExtAvx512}},
};

// The overlay is drawn at column 20, row 20, matching the position given in the --overlay help.
constexpr uint32_t kOverlayColumn = 20;
constexpr uint32_t kOverlayRow = 20;

// "auto" passes the processor's own words through unchanged. A named tier is returned only if the
// processor has every bit in it, and then the tier's words are returned rather than the
// processor's. For example, "avx2" on a processor that also has AVX-512 yields an Extended word
// without kCpuExtAvx512, so no routine picks the higher tier.
FeatureWords TierWords(const std::string& tier) {
    const FeatureWords processor{CpuFeatureFlags(), CpuExtendedFeatureFlags()};
    if (tier == "auto") {
        return processor;
    }
    for (const TierName& t : kTierNames) {
        if (tier == t.Name) {
            if ((processor.Flags & t.Words.Flags) != t.Words.Flags ||
                (processor.Extended & t.Words.Extended) != t.Words.Extended) {
                throw Refused("this processor has no " + tier + " (its feature words are " +
                              std::to_string(processor.Flags) + " and " + std::to_string(processor.Extended) +
                              ", or the operating system does not save its registers)");
            }
            return t.Words;
        }
    }
    // The --tier option has no membership check, so an unknown name is refused here.
    throw Refused("unknown tier \"" + tier + "\"");
}

// from_chars accepts no leading whitespace or '+', and ptr == end demands the whole text: "-64"
// parses, while " 5" and "5x" do not.
bool ParseNumber(const std::string& text, long& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty();
}

void ParseSize(const std::string& size, uint32_t& width, uint32_t& height) {
    const std::optional<FrameSize> parsed = ParseFrameSize(size);
    if (!parsed)
        throw Refused(FrameSizeRefusal(size));
    width = parsed->width;
    height = parsed->height;
}

// Expects exactly nine signed 16-bit coefficients. count becomes -1 on a bad item or a tenth item,
// so any result other than 9 is refused. For example, "64,0,0,0,64,0,0,0,64" fills all nine
// entries, while eight items leave count at 8.
void ParseMatrix(const std::string& text, int16_t (&matrix)[9]) {
    std::stringstream in(text);
    std::string item;
    int count = 0;
    while (std::getline(in, item, ',')) {
        long value = 0;
        if (count == 9 || !ParseNumber(item, value) || value < -32768 || value > 32767) {
            count = -1;
            break;
        }
        matrix[count++] = int16_t(value);
    }
    if (count != 9) {
        throw Refused("matrix \"" + text + "\" is not nine comma-separated coefficients (64 = 1.0)");
    }
}

// The raw frame: read no further than a frame's bytes and one more, so that a device or a huge file
// is refused as the wrong size without being read whole.
std::vector<uint8_t> ReadFrame(const std::string& path, uint64_t frameBytes) {
    // ReadBoundedFile is asked for frameBytes, so a longer file comes back as TooLarge. A folder
    // is refused as bad input, and every other outcome counts as an I/O failure with exit status
    // 1.
    const BoundedRead read = ReadBoundedFile(path, frameBytes);
    switch (read.outcome) {
    case BoundedRead::Outcome::Read:
        return std::vector<uint8_t>(read.bytes->begin(), read.bytes->end());
    case BoundedRead::Outcome::TooLarge:
        throw Refused(path + " holds more than a " + std::to_string(frameBytes) + "-byte frame");
    case BoundedRead::Outcome::Folder:
        throw Refused(read.error);
    default:
        throw IoFailed("cannot open " + read.error);
    }
}

// The stream state is checked once after writing, which catches both a file that could not be
// opened and a failed write.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        throw IoFailed("cannot write " + path);
    }
}

// The destination buffer exactly as the driver would fill a read request with it.
struct Destination {
    std::vector<uint8_t> Bytes;
    ImageDescriptor Image;

    // The size is computed in size_t and the stride is positive, one row after another. For
    // example, 640x480 at 3 bytes per pixel gives 921600 bytes with a 1920-byte stride.
    Destination(uint32_t fourcc, uint32_t width, uint32_t height, uint32_t bytesPerPixel)
        : Bytes(size_t(width) * height * bytesPerPixel) {
        Image = {Bytes.data(), uint32_t(Bytes.size()), fourcc, width, height, int32_t(width * bytesPerPixel)};
    }
};

// Any target other than "RGB3" maps to 32-bit RGB. CheckConversion has already limited a Bayer
// target to RGB3 or RGB4.
uint32_t RgbFourcc(const std::string& to) {
    return to == "RGB3" ? kFourccRgb24 : kFourccRgb32;
}

Destination ConvertBayer(const ConvertRequest& request, BayerPhase phase, std::vector<uint8_t>& raw,
                         uint32_t width, uint32_t height, FeatureWords words) {
    // The mode starts at zero; the matrix and smoothing bits are OR'd in only when asked for.
    DemosaicOptions options{0, words.Flags, {}, words.Extended};
    if (!request.Matrix.empty()) {
        ParseMatrix(request.Matrix, options.Matrix);
        options.Mode |= kDemosaicColorMatrix;
    }
    if (request.Smoothing) {
        options.Mode |= kDemosaicGreenSmoothing;
    }
    const uint32_t fourcc = RgbFourcc(request.To);
    // Three bytes per pixel for RGB3, four for RGB4.
    Destination out(fourcc, width, height, fourcc == kFourccRgb24 ? 3 : 4);
    Demosaic(out.Image, raw.data(), phase, options);
    return out;
}

Destination ConvertGrey(const ConvertRequest& request, std::vector<uint8_t>& raw, uint32_t width,
                        uint32_t height, FeatureWords words) {
    // The Y800 source is one byte per pixel, so its stride equals its width.
    const ImageDescriptor source{raw.data(), uint32_t(raw.size()), kFourccY800, width,
                                 height,     int32_t(width)};
    if (request.To == "RGB3") {
        Destination out(kFourccRgb24, width, height, 3);
        ExpandGreyToRgb24(out.Image, source, words.Flags, words.Extended);
        return out;
    }
    // BY8 is a plain copy of the grey bytes into a one-byte-per-pixel buffer.
    Destination out(kFourccBy8, width, height, 1);
    CopyFrame(out.Image, source);
    return out;
}

// The comparison is case-sensitive, so an output named ".PNG" is written as raw bytes.
bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void WritePicture(const std::string& path, const Destination& out) {
    const ImageDescriptor& image = out.Image;
    std::string error;
    if (image.FourCC == kFourccRgb24 || image.FourCC == kFourccRgb32) {
        // RGB is stored bottom-up; a PNG is shown top row first.
        std::vector<uint8_t> bgr;
        const uint8_t* bottomUp = image.Data;
        if (image.FourCC == kFourccRgb32) {
            bgr.reserve(size_t(image.Width) * image.Height * 3);
            // Drops every fourth byte of each 32-bit pixel, leaving packed 3-byte pixels in the
            // same bottom-up order.
            for (size_t i = 0; i < out.Bytes.size(); i += 4) {
                bgr.insert(bgr.end(), out.Bytes.begin() + i, out.Bytes.begin() + i + 3);
            }
            bottomUp = bgr.data();
        }
        const int64_t rowBytes = int64_t(image.Width) * 3;
        // The PNG starts at the last stored row, and the negative stride walks upward. For
        // example, at 4x2 the row is 12 bytes, so the PNG starts at byte offset 12 with stride
        // -12.
        error = WritePng(path, {bottomUp + (image.Height - 1) * rowBytes, image.Width, image.Height,
                                -rowBytes, PngPixels::Bgr24});
    } else {
        // Grey output keeps the buffer's own positive stride, top row first.
        error = WritePng(path, {image.Data, image.Width, image.Height, image.Stride, PngPixels::Grey8});
    }
    if (!error.empty()) {
        throw IoFailed(error);
    }
}

// The four characters are packed into a FOURCC; BayerPhaseFromFourcc decides whether it names a
// Bayer order, so "Y800" returns false.
bool IsBayer(const std::string& from, BayerPhase* phase) {
    return from.size() == 4 &&
           BayerPhaseFromFourcc(MakeFourcc({from[0], from[1], from[2], from[3], 0}), phase);
}

// Refuses what the engine cannot convert before any file is touched.
void CheckConversion(const ConvertRequest& request, uint32_t width, uint32_t height) {
    BayerPhase phase = 0;
    if (IsBayer(request.From, &phase)) {
        if (request.To != "RGB3" && request.To != "RGB4") {
            throw Refused("a Bayer frame converts to RGB3 or RGB4, not " + request.To);
        }
        // Needs an even width of at least 4 and at least 3 rows, as the message states.
        if (!DemosaicAcceptsSize(width, height)) {
            throw Refused("the demosaic engine takes an even width of at least 4 and at least 3 rows, not " +
                          request.Size);
        }
    } else if (request.From != "Y800") {
        throw Refused("--from takes BA81, GBRG, GRBG, RGGB or Y800, not " + request.From);
    } else if (request.To != "RGB3" && request.To != "BY8") {
        throw Refused("a Y800 frame converts to RGB3 or BY8, not " + request.To);
    }
}

void Convert(const ConvertRequest& request) {
    uint32_t width = 0, height = 0;
    // Size and format checks, and the tier check, all run before the input file is opened.
    ParseSize(request.Size, width, height);
    CheckConversion(request, width, height);
    const FeatureWords words = TierWords(request.Tier);
    // Both source formats use one byte per pixel. The product is taken in 64 bits, so 65535x65535
    // does not wrap.
    std::vector<uint8_t> raw = ReadFrame(request.Input, uint64_t{width} * height);
    // A longer file was already refused by ReadFrame; this catches a file that is too short.
    if (raw.size() != uint64_t{width} * height) {
        throw Refused(request.Input + " holds " + std::to_string(raw.size()) + " bytes; a " + request.Size +
                      " " + request.From + " frame is " + std::to_string(uint64_t{width} * height));
    }
    BayerPhase phase = 0;
    const Destination out = IsBayer(request.From, &phase)
                                ? ConvertBayer(request, phase, raw, width, height, words)
                                : ConvertGrey(request, raw, width, height, words);
    if (!request.Overlay.empty()) {
        // The scale frame completion uses for its diagnostic lines.
        DrawTextLine(out.Image, kOverlayColumn, kOverlayRow, width / 1024 + 1, request.Overlay.c_str());
    }
    if (EndsWith(request.Output, ".png")) {
        WritePicture(request.Output, out);
    } else {
        WriteFile(request.Output, out.Bytes);
    }
}

} // namespace

// Only Refused and IoFailed are caught here; any other exception passes to the caller.
int RunConvert(const ConvertRequest& request, std::ostream& err) {
    try {
        Convert(request);
        return 0;
    } catch (const Refused& e) {
        err << "zeldcam convert: " << e.what() << "\n";
        return kConvertRefused;
    } catch (const IoFailed& e) {
        err << "zeldcam convert: " << e.what() << "\n";
        return 1;
    }
}

void AddConvertCommand(CLI::App& app) {
    auto request = std::make_shared<ConvertRequest>();
    CLI::App* command = app.add_subcommand(
        "convert", "Convert a raw camera frame with the driver's image engine into the buffer a client would "
                   "receive (.raw) or a viewable picture (.png)");
    // FourccInAnyCase is applied before the IsMember check, so the check sees the transformed
    // value.
    command->add_option("--from", request->From, "Pixel format of INPUT")
        ->required()
        ->transform(FourccInAnyCase())
        ->check(CLI::IsMember({"BA81", "GBRG", "GRBG", "RGGB", "Y800"}));
    command->add_option("--to", request->To, "Pixel format to produce")
        ->required()
        ->transform(FourccInAnyCase())
        ->check(CLI::IsMember({"RGB3", "RGB4", "BY8"}));
    command->add_option("--size", request->Size, "Frame size, WIDTHxHEIGHT")->required();
    command->add_option(
        "--tier", request->Tier,
        "Implementation tier: scalar, sse2, ssse3, sse41, avx2, avx512 or auto (what the processor "
        "offers); a tier the processor (or, for avx2 and avx512, the operating system) lacks is refused");
    command->add_option("--matrix", request->Matrix,
                        "Colour matrix m0,...,m8 (64 = 1.0); switches the matrix on");
    command->add_flag("--smoothing", request->Smoothing, "Smooth green samples in flat areas");
    command->add_option("--overlay", request->Overlay,
                        "Draw TEXT at (20, 20) as the diagnostic overlay does");
    command->add_option("INPUT", request->Input, "Raw frame file, as the camera sends it")->required();
    command->add_option("OUTPUT", request->Output, "Destination buffer (.raw) or picture (.png)")->required();
    // A non-zero status is thrown as CLI::RuntimeError so CLI11 exits with it.
    command->callback([request] {
        const int status = RunConvert(*request, std::cerr);
        if (status != 0) {
            throw CLI::RuntimeError(status);
        }
    });
}

} // namespace zeldcam::app
