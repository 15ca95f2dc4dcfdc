// The defect list's record form and the correction itself, without a camera: the compressed
// record both ways, fitting a list into the camera's memory, the lists per binning factor, and a
// correction that stays inside any frame it is given.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "driver_src/device/device_extension.h"
#include "driver_src/device/pool_tags.h"
#include "driver_src/imaging/defect_list_codec.h"
#include "driver_src/imaging/defect_pixel_map.h"
#include "driver_src/stream/stream_extension.h"

namespace {

using zeldcam::ImageDescriptor;

constexpr ULONG kWidth = 1280, kHeight = 960;

std::vector<UCHAR> Encode(std::vector<ULONG> list, ULONG capacity = 4096) {
    list.resize(FilterAndSortDefects(list.data(), ULONG(list.size()), kWidth, kHeight));
    std::vector<UCHAR> record(capacity);
    record.resize(EncodeDefectList(list.data(), ULONG(list.size()), kWidth, record.data(), capacity));
    return record;
}

std::vector<ULONG> Decode(const std::vector<UCHAR>& record, bool* ok = nullptr) {
    ULONG count = DecodedDefectCount(record.data(), ULONG(record.size()));
    std::vector<ULONG> list(count);
    const bool decoded = DecodeDefectList(record.data(), ULONG(record.size()), kWidth, list.data(), &count);
    if (ok)
        *ok = decoded;
    list.resize(decoded ? count : 0);
    return list;
}

TEST(DefectList, RecordsReadBackAsTheSortedList) {
    // Far apart (long codes), neighbours (short codes), a duplicate, and edge columns dropped.
    const std::vector<ULONG> given = {DefectCoordinate(640, 480), DefectCoordinate(100, 200),
                                      DefectCoordinate(1001, 77), DefectCoordinate(101, 200),
                                      DefectCoordinate(101, 200), DefectCoordinate(2, 5),
                                      DefectCoordinate(1276, 5),  DefectCoordinate(10, 960)};
    const std::vector<UCHAR> record = Encode(given);
    EXPECT_EQ(record.size(), 4u + 6 + 6 + 2 + 2 + 6);
    EXPECT_EQ(Decode(record), (std::vector<ULONG>{DefectCoordinate(1001, 77), DefectCoordinate(100, 200),
                                                  DefectCoordinate(101, 200), DefectCoordinate(101, 200),
                                                  DefectCoordinate(640, 480)}));
}

TEST(DefectList, RecordsOfEveryShapeAreReadOrRefused) {
    const struct {
        const char* what;
        std::vector<UCHAR> record;
        bool ok;
        size_t count;
    } cases[] = {
        {"empty record", {}, true, 0},
        {"no defects announced", {0, 0, 0, 0}, true, 0},
        {"one defect in six bytes", {1, 0, 0, 0, 10, 0}, true, 1},
        {"a count without codes", {1, 0, 0, 0, 10}, false, 0},
        {"too short for a count", {1, 0}, false, 0},
        {"more defects than bytes", {200, 0, 0, 0, 10, 0, 10, 0}, false, 0},
        {"a long code cut short", {1, 0, 0, 0, 0xFF, 0xFF, 1, 0}, false, 0},
        {"fewer codes than announced", {3, 0, 0, 0, 10, 0}, true, 3},
    };
    for (const auto& c : cases) {
        bool ok = false;
        const auto list = Decode(c.record, &ok);
        EXPECT_EQ(ok, c.ok) << c.what;
        EXPECT_EQ(list.size(), c.count) << c.what;
    }
    EXPECT_EQ(Decode({1, 0, 0, 0, 10, 0}), (std::vector<ULONG>{DefectCoordinate(10, 0)}));
}

TEST(DefectList, FittingDropsFromTheEndOfTheListAsGiven) {
    std::vector<ULONG> list;
    for (ULONG i = 0; i < 100; ++i)
        list.push_back(DefectCoordinate(10 + (i * 37) % 1200, (i * 101) % 900)); // mostly long codes
    std::vector<ULONG> scratch(list.size());
    std::vector<UCHAR> record(64);
    const ULONG length = FitDefectList(list.data(), ULONG(list.size()), kWidth, kHeight, scratch.data(),
                                       record.data(), ULONG(record.size()));
    ASSERT_GT(length, 0u);
    ASSERT_LE(length, record.size());
    record.resize(length);
    const auto kept = Decode(record);
    ASSERT_FALSE(kept.empty());
    // What was kept is the start of the given list, sorted.
    std::vector<ULONG> start(list.begin(), list.begin() + kept.size());
    start.resize(FilterAndSortDefects(start.data(), ULONG(start.size()), kWidth, kHeight));
    EXPECT_EQ(kept, start);
    // Room for not even one code: nothing fits.
    EXPECT_EQ(
        FitDefectList(list.data(), ULONG(list.size()), kWidth, kHeight, scratch.data(), record.data(), 5),
        0u);
}

// A device with a map and nothing else: what the correction reads of a device.
class DefectMap : public ::testing::Test {
protected:
    void SetUp() override {
        device_.Format7MaxWidth = kWidth;
        device_.Format7MaxHeight = kHeight;
        ASSERT_EQ(CreateDefectPixelMap(&device_, 0xF1F10000, 4096), STATUS_SUCCESS);
    }
    void TearDown() override {
        FreeDefectPixelMap(&device_);
        EXPECT_EQ(pool::Outstanding(kTagDefectLists).blocks, 0u);
        EXPECT_EQ(pool::Outstanding(kTagDefectMap).blocks, 0u);
        EXPECT_EQ(pool::Outstanding(kTagDefectList).blocks, 0u);
    }
    void Set(const std::vector<ULONG>& list) {
        ASSERT_EQ(ReplaceDefectList(&device_, list.data(), ULONG(list.size())), STATUS_SUCCESS);
    }
    DefectPixelMap& Map() { return *device_.DefectPixelMap; }

    DeviceExtension device_{};
};

TEST_F(DefectMap, BinnedListsKeepThePlaceInTheBayerCell) {
    Set({DefectCoordinate(21, 9), DefectCoordinate(5, 9)});
    const CorrectionList* lists = Map().CorrectionLists;
    ASSERT_EQ(lists[0].Count, 2u);
    EXPECT_EQ(lists[0].Items[0], DefectCoordinate(5, 9)); // sorted by row, then column
    EXPECT_EQ(lists[1].Items[1], DefectCoordinate(11, 5));
    EXPECT_EQ(lists[2].Items[1], DefectCoordinate(5, 3));
    EXPECT_EQ(lists[1].Items[0], DefectCoordinate(3, 5));
    EXPECT_EQ(lists[2].Items[0], DefectCoordinate(1, 3));
}

// A binned stream's frame is corrected at the binned coordinates, its region's offset (kept in
// sensor pixels) scaled down alike.
TEST_F(DefectMap, BinnedFramesAreCorrectedWhereTheirBinnedDefectsLie) {
    Set({DefectCoordinate(21, 9)});
    device_.ModelFlags = kFamilyBinning;
    device_.BinningCapable = TRUE;
    device_.Format7PositionAdjustable = TRUE;
    ModeEntry modes[3]{};
    for (ULONG mode = 0; mode < 3; ++mode) {
        modes[mode].Format = 7;
        modes[mode].Mode = mode;
    }
    device_.ModeList = {modes, 3, 3};
    StreamExtension stream{};
    device_.OpenStream = &stream;
    const struct {
        ULONG mode, left, top; // the stream's mode; the region's offset in sensor pixels
        uint32_t x, y;         // where the defect lies in the frame
    } cases[] = {
        {0, 0, 0, 21, 9}, {0, 8, 4, 13, 5}, // unbinned: the offset as it is
        {1, 0, 0, 11, 5}, {1, 8, 4, 7, 3},  // 2x2: (21, 9) -> (11, 5), offset (4, 2)
        {2, 0, 0, 5, 3},  {2, 4, 4, 4, 2},  // 4x4: (21, 9) -> (5, 3), offset (1, 1)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " at " + std::to_string(c.left) + "," + std::to_string(c.top));
        stream.ModeIndex = c.mode;
        device_.CurrentLeft = c.left;
        device_.CurrentTop = c.top;
        std::vector<uint8_t> image(32 * 12, 100);
        image[c.y * 32 + c.x] = 0;
        CorrectDefects(&device_, {image.data(), uint32_t(image.size()), zeldcam::kFourccY800, 32, 12, 32});
        EXPECT_EQ(image[c.y * 32 + c.x], c.x >= 4 ? 100 : 0) << "corrected where it lies";
        EXPECT_EQ(std::count(image.begin(), image.end(), 100),
                  std::ptrdiff_t(image.size()) - (c.x >= 4 ? 0 : 1))
            << "nothing else changed";
    }
    device_.OpenStream = nullptr;
    device_.ModeList = {};
}

TEST_F(DefectMap, CorrectsBayerAndGreyFromTheRowAndShowsWhite) {
    Set({DefectCoordinate(10, 2)});
    std::vector<uint8_t> image(20 * 4);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i);
    const auto at = [&](size_t x, size_t y) { return image[y * 20 + x]; };
    ImageDescriptor grey{image.data(), uint32_t(image.size()), zeldcam::kFourccY800, 20, 4, 20};
    image[50] = 0; // the defect at (10, 2)
    CorrectDefects(&device_, grey);
    EXPECT_EQ(at(10, 2), (48 + 52 + 49 + 51) / 4); // the nearest two on each side
    ImageDescriptor bayer = grey;
    bayer.FourCC = zeldcam::kFourccBy8;
    image[50] = 0;
    CorrectDefects(&device_, bayer);
    EXPECT_EQ(at(10, 2), (46 + 54 + 48 + 52) / 4); // the same colour two and four away
    Map().Show = TRUE;
    CorrectDefects(&device_, bayer);
    EXPECT_EQ(at(10, 2), 255);
    Map().Show = FALSE;
    Map().Enabled = FALSE;
    image[50] = 7;
    CorrectDefects(&device_, bayer);
    EXPECT_EQ(at(10, 2), 7) << "correction off";
}

TEST_F(DefectMap, NeverTouchesABytePastTheFrame) {
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        std::vector<ULONG> list(1 + random() % 50);
        for (ULONG& c : list)
            c = DefectCoordinate(random() % 40, random() % 40);
        Set(list);
        device_.Format7PositionAdjustable = random() % 2;
        device_.CurrentLeft = random() % 30;
        device_.CurrentTop = random() % 30;
        const uint32_t width = 1 + random() % 24, height = 1 + random() % 24;
        // Exactly the frame's bytes: the sanitizer catches any access outside.
        std::vector<uint8_t> image(size_t(width) * height, 100);
        Map().Show = random() % 2;
        const uint32_t fourcc = random() % 2 ? zeldcam::kFourccY800 : zeldcam::kFourccBy8;
        CorrectDefects(&device_,
                       {image.data(), uint32_t(image.size()), fourcc, width, height, int32_t(width)});
        // A descriptor promising more than its bytes is refused whole.
        CorrectDefects(&device_,
                       {image.data(), uint32_t(image.size()) - 1, fourcc, width, height, int32_t(width)});
    }
}

} // namespace
