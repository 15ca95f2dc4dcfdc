// 16-bit grey frames in every file they go to: the frames carry each sample most significant byte
// first, as the camera sends it, and each container gets the byte order it defines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "apps/zeldcam/frame_files.h"
#include "client/src/video_ranges.h"
#include "apps/zeldcam/stack_internals.h"

namespace {

using namespace zeldcam::app;
using zeldcam::FourccCode;

std::vector<uint8_t> Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes after a text header of `lines` lines.
std::vector<uint8_t> AfterHeader(const std::vector<uint8_t>& file, int lines) {
    auto at = file.begin();
    for (int line = 0; line < lines && at != file.end(); ++line)
        at = std::find(at, file.end(), uint8_t('\n')) + 1;
    return {at, file.end()};
}

TEST(FrameFiles, SixteenBitSamplesGoInTheByteOrderEachContainerDefines) {
    const std::string dir = ::testing::TempDir() + "frame-files-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    const std::vector<uint8_t> samples = {0x12, 0x34, 0x56, 0x78}; // 0x1234 and 0x5678
    const DeliveredFrame frame{samples.data(), 4, FourccCode("Y16 "), 2, 1, 4};

    ASSERT_EQ(WriteFrameFile(dir + "/frame.pgm", Container::Pgm, frame), "");
    EXPECT_EQ(AfterHeader(Contents(dir + "/frame.pgm"), 3), samples) << "PGM: most significant first";
    ASSERT_EQ(WriteFrameFile(dir + "/frame.raw", Container::Raw, frame), "");
    EXPECT_EQ(Contents(dir + "/frame.raw"), samples) << "raw: the buffer as delivered";
    {
        Y4mStream stream;
        ASSERT_EQ(stream.Open(dir + "/frame.y4m", frame, 30), "");
        ASSERT_EQ(stream.Write(frame), "");
    }
    EXPECT_EQ(AfterHeader(Contents(dir + "/frame.y4m"), 2), (std::vector<uint8_t>{0x34, 0x12, 0x78, 0x56}))
        << "Y4M mono16: little-endian";
    std::filesystem::remove_all(dir);
}

} // namespace
