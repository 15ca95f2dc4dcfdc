// "zeldcam convert" end to end: files in, files out, refusals with status 2.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "apps/zeldcam/convert_command.h"
#include "driver_src/imaging/cpu_features.h"
#include "driver_src/imaging/demosaic.h"
#include "driver_src/imaging/grey_expand.h"

namespace zeldcam::app {
namespace {

namespace fs = std::filesystem;

// Gives each test a scratch directory, writes input frames into it, and runs the command with its
// error stream captured so that messages can be searched.
class ConvertCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes running side by side from sharing or
        // deleting each other's files.
        dir_ = fs::temp_directory_path() / ("zeldcam-convert-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    std::string WriteFrame(const std::string& name, const std::vector<uint8_t>& bytes) const {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the command reads it.
        std::ofstream(Path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return Path(name);
    }

    static std::vector<uint8_t> ReadAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    int Run(const ConvertRequest& request) {
        // Cleared first so each check sees only the messages of the run it made.
        errors_.str("");
        return RunConvert(request, errors_);
    }

    fs::path dir_;
    std::ostringstream errors_;
};

// A deterministic byte pattern whose rows differ: at width 40, byte 1 is 37 and byte 40, the first
// of row 1, is (1480 + 11) % 256 = 211.
std::vector<uint8_t> Pattern(uint32_t width, uint32_t height) {
    std::vector<uint8_t> bytes(size_t(width) * height);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = uint8_t((i * 37 + i / width * 11) % 256);
    }
    return bytes;
}

// Reads a PNG back as top-down RGB.
std::vector<uint8_t> ReadPngRgb(const std::string& path, uint32_t& width, uint32_t& height) {
    // Uses libpng's simplified API; on any read failure the vector is empty and width and height
    // stay 0, so the caller's size checks fail.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return {};
    }
    image.format = PNG_FORMAT_RGB;
    // The size is taken after choosing RGB so the buffer fits three bytes per pixel; the row
    // stride of 0 passed below means tightly packed rows.
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
        return {};
    }
    width = image.width;
    height = image.height;
    return rgb;
}

TEST_F(ConvertCommand, RawOutputIsTheEngineDestinationBuffer) {
    const std::vector<uint8_t> raw = Pattern(40, 6);
    // Positional: source and output fourcc, size, tier, matrix, smoothing flag, overlay text,
    // input path and output path.
    ConvertRequest request{
        "GRBG",         "RGB4", "40x6", "sse2", "64,0,0,0,80,0,0,0,64", true, "", WriteFrame("in.raw", raw),
        Path("out.raw")};
    ASSERT_EQ(Run(request), 0) << errors_.str();

    std::vector<uint8_t> expected(40 * 6 * 4);
    // The expected bytes come from calling the engine directly on the same frame: 40 x 6 pixels of
    // 4 bytes, 160 bytes a row.
    const ImageDescriptor dst{expected.data(), uint32_t(expected.size()), kFourccRgb32, 40, 6, 160};
    Demosaic(dst, raw.data(), 2, DemosaicOptions{5, 0x04, {64, 0, 0, 0, 80, 0, 0, 0, 64}});
    EXPECT_EQ(ReadAll(Path("out.raw")), expected);
}

// "avx2" and "avx512" write what "sse41" writes where the processor and the operating system
// support them, and are refused, naming the tier, where they do not.
TEST_F(ConvertCommand, WideTiersMatchSse41OrAreRefused) {
    const std::string bayer = WriteFrame("bayer.raw", Pattern(140, 6));
    const std::string grey = WriteFrame("grey.raw", Pattern(140, 6));
    struct WideTier {
        const char* Name;
        uint32_t Extended;
    };
    for (const WideTier tier :
         {WideTier{"avx2", kCpuExtAvx2}, WideTier{"avx512", kCpuExtAvx2 | kCpuExtAvx512}}) {
        // A tier counts as offered only with SSE4.1 and every extended bit it lists, so avx512
        // also needs the AVX2 bit.
        const bool offered =
            (CpuFeatureFlags() & kCpuSse41) && (CpuExtendedFeatureFlags() & tier.Extended) == tier.Extended;
        const std::string output = Path(std::string(tier.Name) + ".raw");
        for (const char* from : {"GBRG", "Y800"}) {
            // Bayer input gets a colour matrix and smoothing; grey input gets neither.
            const std::string input = std::string(from) == "Y800" ? grey : bayer;
            const std::string matrix = std::string(from) == "Y800" ? "" : "90,-20,-6,-12,84,-8,-4,-24,92";
            const bool smoothing = std::string(from) != "Y800";
            const int status = Run({from, "RGB3", "140x6", tier.Name, matrix, smoothing, "", input, output});
            // Where the tier is missing, the command must refuse, name the tier in its message and
            // leave no output file behind.
            if (!offered) {
                EXPECT_EQ(status, kConvertRefused);
                EXPECT_NE(errors_.str().find(std::string("has no ") + tier.Name), std::string::npos)
                    << errors_.str();
                EXPECT_FALSE(fs::exists(output));
                continue;
            }
            ASSERT_EQ(status, 0) << errors_.str();
            // The sse41 run of the same request is the reference the wide tier has to match byte
            // for byte.
            ASSERT_EQ(Run({from, "RGB3", "140x6", "sse41", matrix, smoothing, "", input, Path("sse41.raw")}),
                      0)
                << errors_.str();
            EXPECT_EQ(ReadAll(output), ReadAll(Path("sse41.raw"))) << tier.Name << " " << from;
        }
    }
}

TEST_F(ConvertCommand, GreyFramesExpandOrCopy) {
    const std::vector<uint8_t> grey = Pattern(33, 5);
    const std::string input = WriteFrame("grey.raw", grey);
    // Grey to BY8 is a straight copy, so the output must equal the input bytes.
    ASSERT_EQ(Run({"Y800", "BY8", "33x5", "auto", "", false, "", input, Path("copy.raw")}), 0)
        << errors_.str();
    EXPECT_EQ(ReadAll(Path("copy.raw")), grey);

    ASSERT_EQ(Run({"Y800", "RGB3", "33x5", "scalar", "", false, "", input, Path("rgb.raw")}), 0)
        << errors_.str();
    std::vector<uint8_t> expected(33 * 5 * 3);
    std::vector<uint8_t> source = grey;
    // Destination stride 99 is 33 pixels of 3 bytes; source stride 33 is one byte per pixel.
    ExpandGreyToRgb24({expected.data(), uint32_t(expected.size()), kFourccRgb24, 33, 5, 99},
                      {source.data(), uint32_t(source.size()), kFourccY800, 33, 5, 33}, 0, 0);
    EXPECT_EQ(ReadAll(Path("rgb.raw")), expected);
}

// The PNG shows source row 0 at the top, in red-green-blue order, with the overlay box at (20, 20).
TEST_F(ConvertCommand, PngIsUprightWithTheOverlay) {
    for (const char* to : {"RGB3", "RGB4"}) {
        const uint32_t bpp = std::string(to) == "RGB3" ? 3 : 4;
        const std::vector<uint8_t> raw = Pattern(64, 40);
        const std::string input = WriteFrame("in.raw", raw);
        // The same request is run twice, once to a raw buffer and once to a PNG with overlay text,
        // so that the PNG pixels can be checked against the buffer.
        ASSERT_EQ(Run({"RGGB", to, "64x40", "auto", "", false, "", input, Path("out.raw")}), 0)
            << errors_.str();
        ASSERT_EQ(Run({"RGGB", to, "64x40", "auto", "", false, "Hi", input, Path("out.png")}), 0)
            << errors_.str();
        const std::vector<uint8_t> buffer = ReadAll(Path("out.raw"));

        uint32_t width = 0, height = 0;
        const std::vector<uint8_t> rgb = ReadPngRgb(Path("out.png"), width, height);
        ASSERT_EQ(width, 64u);
        ASSERT_EQ(height, 40u);
        // Only rows above the box are compared, because the overlay replaces pixels from row 20
        // on.
        for (uint32_t row = 0; row < 20; ++row) { // above the overlay box
            for (uint32_t x = 0; x < 64; ++x) {
                const uint8_t* want =
                    buffer.data() + size_t(39 - row) * 64 * bpp + x * bpp; // bottom-up B, G, R
                const uint8_t* got = rgb.data() + (size_t(row) * 64 + x) * 3;
                ASSERT_TRUE(got[0] == want[2] && got[1] == want[1] && got[2] == want[0])
                    << to << " " << row << "," << x;
            }
        }
        // Pixel (20, 20), the box's corner, must be white, and (21, 21), inside the first glyph,
        // red.
        const uint8_t* corner = rgb.data() + (20 * 64 + 20) * 3;
        EXPECT_EQ(std::vector<uint8_t>(corner, corner + 3), (std::vector<uint8_t>{255, 255, 255})) << to;
        const uint8_t* stroke = rgb.data() + (21 * 64 + 21) * 3; // "H" starts with a set bit
        EXPECT_EQ(std::vector<uint8_t>(stroke, stroke + 3), (std::vector<uint8_t>{255, 0, 0})) << to;
    }
}

TEST_F(ConvertCommand, RefusesWhatTheEngineCannotTake) {
    struct Case {
        const char* What;
        ConvertRequest Request;
        int Status;
    };
    const std::string input = WriteFrame("in.raw", Pattern(16, 4));
    const std::string out = Path("out.raw");
    // The input holds 64 bytes (16 x 4), so 8x4 asks for 32 and is refused for the length, while
    // the others fail on size, tier, matrix or format pairing.
    const Case cases[] = {
        {"odd width", {"BA81", "RGB3", "15x4", "auto", "", false, "", input, out}, kConvertRefused},
        {"too few rows", {"BA81", "RGB3", "32x2", "auto", "", false, "", input, out}, kConvertRefused},
        {"too few columns", {"BA81", "RGB3", "2x32", "auto", "", false, "", input, out}, kConvertRefused},
        {"file of the wrong length",
         {"BA81", "RGB3", "8x4", "auto", "", false, "", input, out},
         kConvertRefused},
        {"size without x", {"BA81", "RGB3", "64", "auto", "", false, "", input, out}, kConvertRefused},
        {"unknown tier", {"BA81", "RGB3", "16x4", "avx1024", "", false, "", input, out}, kConvertRefused},
        {"short matrix", {"BA81", "RGB3", "16x4", "auto", "64,0,0", false, "", input, out}, kConvertRefused},
        {"matrix out of range",
         {"BA81", "RGB3", "16x4", "auto", "64,0,0,0,64,0,0,0,40000", false, "", input, out},
         kConvertRefused},
        {"Bayer to BY8", {"BA81", "BY8", "16x4", "auto", "", false, "", input, out}, kConvertRefused},
        {"grey to RGB4", {"Y800", "RGB4", "16x4", "auto", "", false, "", input, out}, kConvertRefused},
        {"missing input", {"BA81", "RGB3", "16x4", "auto", "", false, "", Path("none.raw"), out}, 1},
    };
    // Every refusal must carry the command's prefix and must not create the output file; a missing
    // input gives status 1 instead of the refusal status.
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.Request), c.Status) << c.What;
        EXPECT_NE(errors_.str().find("zeldcam convert: "), std::string::npos) << c.What;
        EXPECT_FALSE(fs::exists(out)) << c.What;
    }
}

} // namespace
} // namespace zeldcam::app
