// Hostile cameras: the built-in profiles with random fields replaced by values no sane camera has
// (zero, all ones, negative, huge, non-finite, the wrong type) and random registers overridden. A
// profile is either refused with a ProfileError naming the field, or the camera it describes is
// started, every published range intersected and opened, and the first that opens run for a few
// frames. Nothing may crash or touch memory it does not own (the sanitizer builds watch), no other
// exception may escape, and no driver pool may be left behind. The draws are seeded: a failure
// names the seed and the case, which replay it. ZELDCAM_FUZZ_PROFILES sets the number of profiles
// per built-in camera (default 40), ZELDCAM_FUZZ_SEED the seed.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "sim/builtin_profiles.h"
#include "tests/stream/streaming_support.h"

namespace streamtest {
namespace {

using nlohmann::json;

// What replaces a field: the values the campaign found trouble with, in every type a field has.
const json kHostileValues[] = {
    0,     1,  -1,           0xFFFFFFFFu,  4294967296ll, 0x7FFFFFFF, 1e300,   -1e300,        0.5,
    65536, "", "0xFFFFFFFF", "0x00000000", "garbage",    true,       nullptr, json::array(), json::object(),
};
// Registers a hostile camera may hold at power-up, by the names the profiles use.
const char* const kRegisterNames[] = {
    "ISO_EN",
    "CUR_V_MODE",
    "CUR_V_FORMAT",
    "CUR_V_FRAME_RATE",
    "ISO_CHANNEL",
    "F7_0.UNIT_SIZE_INQ",
    "F7_0.MAX_IMAGE_SIZE_INQ",
    "F7_0.IMAGE_SIZE",
    "F7_0.PACKET_PARA_INQ",
    "F7_0.TOTAL_BYTES_HI_INQ",
};

unsigned long Setting(const char* name, unsigned long fallback) {
    const char* text = std::getenv(name);
    return text ? std::strtoul(text, nullptr, 0) : fallback;
}

// One to three changes to the profile: a leaf replaced by a hostile value, or a register
// overridden with a random quadlet.
json Mutate(json profile, std::mt19937& random) {
    const json flat = profile.flatten();
    std::vector<json::json_pointer> leaves;
    for (const auto& [path, value] : flat.items())
        leaves.emplace_back(path);
    const int changes = 1 + int(random() % 3);
    for (int i = 0; i < changes; ++i) {
        if (random() % 4 == 0) {
            const char* name = kRegisterNames[random() % std::size(kRegisterNames)];
            char value[16];
            std::snprintf(value, sizeof(value), "0x%08X", unsigned(random()));
            if (!profile["registers"].is_object())
                profile["registers"] = json::object();
            profile["registers"][name] = value;
        } else {
            profile[leaves[random() % leaves.size()]] = kHostileValues[random() % std::size(kHostileValues)];
        }
    }
    return profile;
}

class ProfileFuzz : public StreamingTest {
protected:
    // Starts the camera, intersects and opens every published range, and runs the first that
    // opens for a few frames; every outcome but a crash or a leak is the camera's to have.
    void Exercise(sim::CameraProfile profile) {
        std::vector<sim::CameraProfile> profiles;
        profiles.push_back(std::move(profile));
        rig = std::make_unique<kit::CameraRig>(std::move(profiles));
        if (!NT_SUCCESS(rig->Start()))
            return;
        bool ran = false;
        for (ULONG index = 0; index < CatalogueOf(Device()).size(); ++index) {
            const Bytes format = IntersectedFormat(*rig, ClientRange(Device(), index));
            if (format.empty() || !NT_SUCCESS(OpenPin(format)))
                continue;
            if (!ran && NT_SUCCESS(pin->SetState(KSSTATE_PAUSE))) {
                ran = true;
                pin->QueueReads(3, FormatOf(format).VideoInfoHeader.bmiHeader.biSizeImage);
                if (NT_SUCCESS(pin->SetState(KSSTATE_RUN))) {
                    CapturedFrame frame;
                    for (int taken = 0; taken < 3 && pin->NextFrame(&frame, std::chrono::milliseconds(100));
                         ++taken)
                        pin->Requeue(frame.slot);
                }
            }
            pin.reset();
        }
    }
};

TEST_F(ProfileFuzz, HostileProfilesAreRefusedOrRunWithoutHarm) {
    const unsigned long perCamera = Setting("ZELDCAM_FUZZ_PROFILES", 40);
    const unsigned long seed = Setting("ZELDCAM_FUZZ_SEED", 20261213);
    std::mt19937 random(seed);
    size_t refused = 0, exercised = 0;
    for (const std::string& name : sim::BuiltinProfileNames()) {
        const json base = json::parse(sim::FindBuiltinProfile(name));
        for (unsigned long i = 0; i < perCamera; ++i) {
            const std::string text = Mutate(base, random).dump();
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + name + " case " + std::to_string(i) + ": " +
                         text);
            sim::CameraProfile profile;
            try {
                profile = sim::ParseProfile(text, "fuzz.json");
            } catch (const sim::ProfileError& error) {
                EXPECT_NE(std::string(error.what()), "") << "a refusal says why";
                ++refused;
                continue;
            }
            Exercise(std::move(profile));
            StopCameras();
            ++exercised;
            ASSERT_EQ(kit::DriverPoolBlocks(), 0u) << "the driver left pool behind";
        }
    }
    // Both roads must be taken, or the draws test nothing.
    EXPECT_GT(refused, 0u);
    EXPECT_GT(exercised, 0u);
}

} // namespace
} // namespace streamtest
