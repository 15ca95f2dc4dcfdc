// Random property requests through the stream class on every built-in camera: random sets (known
// and unknown), ids, operation flags, input and data sizes from 0 to 512 and contents. Nothing may
// crash or touch memory outside the buffers (the sanitizer builds watch), no answer may claim more
// bytes than the buffer holds except a size query's, and the driver must leave no pool behind.
// ZELDCAM_FUZZ_REQUESTS sets the number of requests per camera (default 20000).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "include/zeldcam/identifiers.h"
#include "platform/kernel/clock.h"
#include "platform/registry/registry_store.h"
#include "tests/kit/camera_rig.h"
#include "tests/kit/driver_pool.h"

namespace {

const GUID kUnknownSet{0x0BADF00D, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
const GUID* const kSets[] = {
    &PROPSETID_VIDCAP_VIDEOPROCAMP,         &PROPSETID_VIDCAP_CAMERACONTROL,   &zeldcam::ids::PROPSETID_ORVEX_CONTROL,
    &PROPSETID_VIDCAP_VIDEOCONTROL,         &zeldcam::ids::PROPSETID_ORVEX_INFO, &PROPSETID_VIDCAP_DROPPEDFRAMES,
    &zeldcam::ids::PROPSETID_ORVEX_DESCRIPTOR, &zeldcam::ids::PROPSETID_ORVEX_DEBUG,
    &zeldcam::ids::PROPSETID_ORVEX_FRAMERATE,  &zeldcam::ids::PROPSETID_ORVEX_IMAGEPROC, &kUnknownSet,
};
// Ids worth hitting more often than a uniform draw would.
const ULONG kIds[] = {0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  32,  36,  37,  38,  39,
                      100, 101, 102, 103, 106, 107, 108, 109, 113, 115, 116, 118, 119, 121, 122, 123, 124, 125,
                      200, 202, 206, 211, 212, 213, 238, 241, 246, 0x100008, 0x100009};

size_t RequestsPerCamera() {
    const char* text = std::getenv("ZELDCAM_FUZZ_REQUESTS");
    return text ? std::strtoull(text, nullptr, 10) : 20000;
}

TEST(PropertyFuzz, RandomRequestsNeitherCrashNorOverrunNorLeak) {
    const size_t requests = RequestsPerCamera();
    for (const char* profile : {"color-f7", "yuv-fixed", "mono-fixed", "bin-f7"}) {
        SCOPED_TRACE(profile);
        kclock::SetSpeed(200);
        registry::OpenInMemoryStore();
        const size_t poolBefore = kit::DriverPoolBlocks();
        {
            kit::CameraRig rig(profile);
            ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
            kclock::Freeze();
            // The items this camera publishes, to hit the driver's handlers more often than a blind draw.
            std::vector<std::pair<GUID, ULONG>> published;
            std::vector<uint8_t> info;
            ASSERT_EQ(rig.Host().GetStreamInfo(rig.Device(), info), STATUS_SUCCESS);
            const auto& header = reinterpret_cast<const HW_STREAM_DESCRIPTOR*>(info.data())->StreamHeader;
            for (ULONG i = 0; i < header.NumDevPropArrayEntries; ++i)
                for (ULONG k = 0; k < header.DevicePropertiesArray[i].PropertiesCount; ++k)
                    published.emplace_back(*header.DevicePropertiesArray[i].Set,
                                           header.DevicePropertiesArray[i].PropertyItem[k].PropertyId);
            std::mt19937 random(20261212);
            std::vector<uint8_t> input(512), data(512);
            size_t answered = 0; // requests the driver completed successfully
            const auto start = std::chrono::steady_clock::now();
            for (size_t n = 0; n < requests; ++n) {
                ULONG inputSize = random() % 513, dataSize = random() % 513;
                for (auto& byte : input)
                    byte = uint8_t(random());
                for (auto& byte : data)
                    byte = uint8_t(random());
                KSPROPERTY property{*kSets[random() % std::size(kSets)],
                                    random() % 4 ? kIds[random() % std::size(kIds)] : ULONG(random()),
                                    random() % 8 ? 1 + ULONG(random() % 2) : ULONG(random() % 4)};
                if (random() % 4) {
                    const auto& [set, id] = published[random() % published.size()];
                    property.Set = set;
                    property.Id = id;
                }
                if (random() % 2) { // sizes near the records' own
                    const ULONG sizes[] = {0, 4, 8, 24, 28, 32, 40, 47, 48, 56, 88, 144, 192, 288, 296, 424};
                    inputSize = sizes[random() % std::size(sizes)];
                    dataSize = sizes[random() % std::size(sizes)];
                }
                std::memcpy(input.data(), &property, std::min<size_t>(sizeof(property), inputSize));
                ULONG returned = 0;
                const NTSTATUS status = rig.Host().DeviceProperty(rig.Device(), input.data(), inputSize,
                                                                  dataSize ? data.data() : nullptr, dataSize, &returned);
                answered += status == STATUS_SUCCESS;
                if (status != STATUS_BUFFER_OVERFLOW) {
                    ASSERT_LE(returned, dataSize) << "id " << property.Id << " status " << std::hex << status;
                }
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("%s: %zu requests in %.2f s (%.0f requests/s), %zu answered with success\n", profile,
                        requests, seconds, double(requests) / seconds, answered);
            kclock::SetSpeed(200);
        }
        registry::CloseStore();
        EXPECT_EQ(kit::DriverPoolBlocks(), poolBefore) << "the driver left pool behind";
    }
    kclock::SetSpeed(1);
}

} // namespace
