// What the format tests share: cameras from the profiles kept beside the tests or written inline,
// a fixture that runs the clock fast and keeps settings in memory, and the catalogue as text.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "driver_src/device/device_extension.h"
#include "driver_src/stream/video_format_tables.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "sim/camera_profile.h"
#include "tests/kit/camera_rig.h"

namespace streamtest {

inline sim::CameraProfile OwnProfile(const std::string& file) {
    return sim::LoadProfile(std::string(ZELDCAM_TEST_PROFILES) + "/" + file);
}

// A camera of the maker's first family (or of `chipIdHi`) with whatever the case adds.
inline sim::CameraProfile InlineProfile(const std::string& extra, const std::string& chipIdHi = "0x11") {
    return sim::ParseProfile(R"({"name": "inline", "vendor_id": "0x000A47", "chip_id_hi": ")" + chipIdHi +
                                 R"(", "chip_id_lo": "0x0B2C0077", "vendor_name": "Orvex Imaging",
                                    "model_name": "ORX TEST", "speed": "S800", )" +
                                 extra + "}",
                             "inline.json");
}

// A Format_7 mode 0 with the given codings and extra fields, on an otherwise plain camera.
inline sim::CameraProfile Format7Profile(const std::string& mode, const std::string& extra = "",
                                         const std::string& chipIdHi = "0x11") {
    return InlineProfile(R"("format7": {"modes": {"0": {)" + mode + "}}}" + extra, chipIdHi);
}

// "Y800 1280x960" for a range of one size, "Y800 96x96..1280x960/8x8" for a scalable one.
inline std::string Describe(const KS_DATARANGE_VIDEO& range) {
    const KS_VIDEO_STREAM_CONFIG_CAPS& c = range.ConfigCaps;
    const auto size = [](const SIZE& s) { return std::to_string(s.cx) + "x" + std::to_string(s.cy); };
    const ULONG code = FourccFromSubtype(range.DataRange.SubFormat);
    std::string text;
    for (int i = 0; i < 4; ++i)
        text += char(code >> (8 * i));
    if (c.MinOutputSize.cx == c.MaxOutputSize.cx && c.MinOutputSize.cy == c.MaxOutputSize.cy)
        return text + " " + size(c.MaxOutputSize);
    return text + " " + size(c.MinOutputSize) + ".." + size(c.MaxOutputSize) + "/" +
           std::to_string(c.OutputGranularityX) + "x" + std::to_string(c.OutputGranularityY);
}

inline std::vector<std::string> CatalogueOf(const DeviceExtension* device) {
    std::vector<std::string> ranges;
    for (ULONG i = 0; i < device->Catalogue.Count; ++i)
        ranges.push_back(Describe(device->Catalogue.Items[i].Range));
    return ranges;
}

// The first catalogue entry described as `text`.
inline ULONG RangeIndexOf(const DeviceExtension* device, const std::string& text) {
    for (ULONG i = 0; i < device->Catalogue.Count; ++i)
        if (Describe(device->Catalogue.Items[i].Range) == text)
            return i;
    ADD_FAILURE() << "no range " << text;
    return 0;
}

using Bytes = std::vector<uint8_t>;

// A client's copy of published range `index`, `size` bytes long (the block, zero beyond it).
inline Bytes ClientRange(const DeviceExtension* device, ULONG index, size_t size = sizeof(KS_DATARANGE_VIDEO_PALETTE)) {
    Bytes range(size, 0);
    std::memcpy(range.data(), device->PublishedRanges[index], std::min(size, sizeof(KS_DATARANGE_VIDEO_PALETTE)));
    reinterpret_cast<KSDATARANGE*>(range.data())->FormatSize = ULONG(size);
    return range;
}

inline KS_VIDEOINFOHEADER& HeaderOf(Bytes& range) {
    return reinterpret_cast<KS_DATARANGE_VIDEO*>(range.data())->VideoInfoHeader;
}

class FormatTest : public ::testing::Test {
protected:
    void SetUp() override {
        kclock::SetSpeed(200); // start-up's settle and polls pass quickly
        registry::OpenInMemoryStore();
    }
    void TearDown() override {
        registry::CloseStore();
        kclock::SetSpeed(1);
    }
};

} // namespace streamtest
