// libzeldcam as a program outside the tree sees it: only <zeldcam/zeldcam.h>. Every built-in camera
// lists its formats and streams each of them; controls are read back; what a camera does not offer
// is refused before the driver sees it, and what the driver refuses carries its status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <zeldcam/zeldcam.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test gets a state directory of its own under the temp path, named from the process id and
// the test name. It is removed before and after the test and passed as stateDir to every System
// the test opens.
class ClientApi : public ::testing::Test {
protected:
    void SetUp() override {
        state_ =
            fs::temp_directory_path() / ("zeldcam-client-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(state_);
    }
    void TearDown() override { fs::remove_all(state_); }

    // Opens one camera, given as a built-in profile name or a profile file path; unpaced goes into
    // the options as is.
    std::unique_ptr<zeldcam::System> Open(const std::string& camera, bool unpaced = false) {
        return zeldcam::System::Open({.cameras = {camera}, .stateDir = state_.string(), .unpaced = unpaced});
    }

    // The error `call` throws (it must throw one).
    template <typename Call> static zeldcam::Error ErrorOf(Call call) {
        try {
            call();
        } catch (const zeldcam::Error& error) {
            return error;
        }
        // Reached only if call returned normally: the test is marked failed and an empty Request
        // error comes back, so the caller's own checks still run.
        ADD_FAILURE() << "no error was thrown";
        return zeldcam::Error(zeldcam::Error::Kind::Request, "");
    }

    fs::path state_;
};

// Each built-in profile (at least four) is opened alone, and every format it lists is streamed in
// turn: the stream is opened by range index, started, three frames are taken, and it is stopped.
TEST_F(ClientApi, EveryBuiltInCameraStreamsEachOfItsFormatsWithFramesInOrder) {
    const std::vector<std::string> profiles = zeldcam::System::BuiltInProfiles();
    ASSERT_GE(profiles.size(), 4u);
    for (const std::string& profile : profiles) {
        SCOPED_TRACE(profile);
        const auto system = Open(profile, true);
        ASSERT_EQ(system->cameras().size(), 1u);
        const zeldcam::CameraIdentity identity = system->cameras().front();
        EXPECT_TRUE(identity.started);
        EXPECT_EQ(identity.profile, profile);
        EXPECT_FALSE(identity.vendor.empty());
        EXPECT_NE(identity.eui64, 0u);
        zeldcam::Camera& camera = system->camera(0);
        ASSERT_FALSE(camera.formats().empty());
        for (const zeldcam::Format& format : camera.formats()) {
            SCOPED_TRACE(format.fourcc + " range " + std::to_string(format.index));
            EXPECT_EQ(format.fourcc.size(), 4u);
            EXPECT_FALSE(format.intervals.empty());
            const auto stream = camera.OpenStream({.format = format.index});
            const zeldcam::StreamFormat& delivered = stream->format();
            EXPECT_EQ(delivered.format, format.index);
            EXPECT_EQ(delivered.fourcc, format.fourcc);
            EXPECT_EQ(delivered.width, format.width);
            EXPECT_EQ(delivered.height, format.height);
            // Only RGB3 and RGB4 are expected to be delivered bottom-up; every other FourCC must
            // report false.
            EXPECT_EQ(delivered.bottomUp, format.fourcc == "RGB3" || format.fourcc == "RGB4");
            stream->Start();
            // Starting at -1 lets a first frame numbered or timed 0 pass the strict increase
            // checks.
            int64_t lastNumber = -1, lastTime = -1;
            for (int taken = 0; taken < 3; ++taken) {
                // Next waits at most 10 s; an empty optional means no frame arrived in that time.
                const std::optional<zeldcam::Frame> frame = stream->Next(10s);
                ASSERT_TRUE(frame.has_value()) << "no frame came";
                // A frame holds at least stride × height bytes: a stride of 1280 at height 480
                // needs 614400.
                EXPECT_GE(frame->size(), size_t(delivered.stride) * delivered.height);
                EXPECT_GT(frame->number(), lastNumber);
                EXPECT_GT(frame->time(), lastTime);
                lastNumber = frame->number();
                lastTime = frame->time();
            }
            stream->Stop();
        }
    }
}

// Refusals made before the driver is asked come as Request errors, and a refusal by the driver
// comes as a Driver error carrying its status. A value that was set survives into a second System
// on the same state directory.
TEST_F(ClientApi, ControlsAreReadBackAndRefusalsSayWhoRefusedAndWhy) {
    {
        const auto system = Open("color-f7");
        zeldcam::Camera& camera = system->camera(0);
        camera.SetControl("brightness", 200);
        EXPECT_EQ(camera.control("brightness")->value, 200);
        EXPECT_FALSE(camera.control("no_such_control").has_value());
        EXPECT_EQ(camera.AbsoluteInstead("gain"), "gain_db");

        const zeldcam::Error outOfRange = ErrorOf([&] { camera.SetControl("brightness", 100000); });
        EXPECT_EQ(outOfRange.kind(), zeldcam::Error::Kind::Request);
        // Status 0 means no driver status: the refusal was the library's.
        EXPECT_EQ(outOfRange.status(), 0);
        EXPECT_NE(std::string(outOfRange.what()).find("out of range"), std::string::npos)
            << outOfRange.what();
        EXPECT_EQ(ErrorOf([&] { camera.SetControl("frobnicate", 1); }).kind(), zeldcam::Error::Kind::Request);
    }
    {
        const auto system = Open("color-f7");
        // A fresh System on the same state directory reads what the first one set.
        EXPECT_EQ(system->camera(0).control("brightness")->value, 200) << "the driver kept the value";
    }
    // The driver behind ZELDCAM_REFUSING_PROFILE refuses the set; StatusName names the status it
    // returned.
    const auto refusing = Open(ZELDCAM_REFUSING_PROFILE);
    const zeldcam::Error refused = ErrorOf([&] { refusing->camera(0).SetControl("brightness", 10); });
    EXPECT_EQ(refused.kind(), zeldcam::Error::Kind::Driver);
    EXPECT_EQ(zeldcam::StatusName(refused.status()), "STATUS_DEVICE_DATA_ERROR");
}

// Every case must fail as a Request error whose message contains its phrase.
TEST_F(ClientApi, StreamRequestsTheCameraCannotMeetAreRefusedBeforeTheDriverSeesThem) {
    const auto colour = Open("color-f7");
    struct Case {
        zeldcam::StreamRequest request;
        const char* says;
    };
    // Lowercase rgb3 is accepted, so the first case fails only on the 641 width. 10000 is not one
    // of Y800 640x480's intervals.
    const Case cases[] = {
        {{.fourcc = "rgb3", .size = zeldcam::Size{641, 480}}, "off the range's step of 8x8"},
        {{.fourcc = "UYVY"}, "offers no UYVY"},
        {{.format = 99}, "no format 99"},
        {{.fourcc = "Y800", .size = zeldcam::Size{640, 480}, .interval = 10000},
         "not a rate the range runs at"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.says);
        const zeldcam::Error error = ErrorOf([&] { colour->camera(0).OpenStream(test.request); });
        EXPECT_EQ(error.kind(), zeldcam::Error::Kind::Request);
        EXPECT_NE(std::string(error.what()).find(test.says), std::string::npos) << error.what();
    }
    // A request that fits opens, whatever case its FourCC is written in.
    EXPECT_EQ(
        colour->camera(0).OpenStream({.fourcc = "rgb3", .size = zeldcam::Size{640, 480}})->format().fourcc,
        "RGB3");

    // SetUp emptied the state directory, so no profile file can be there.
    const zeldcam::Error profile = ErrorOf([&] { Open((state_ / "no-such.json").string()); });
    EXPECT_EQ(profile.kind(), zeldcam::Error::Kind::Request);
}

// The driver's interval list comes as it answers (longest first on a fixed mode) or as its
// refusal; IntervalsAt gives the same rates shortest first, and nothing where the driver lists none.
TEST_F(ClientApi, FrameIntervalsComeInTheDriversOrderOrAsItsRefusal) {
    const auto system = Open("mono-fixed");
    const zeldcam::Camera& camera = system->camera(0);
    const zeldcam::Format& first = camera.formats().front();
    // The driver's answer for the first format's size: four intervals, each half the one before,
    // longest first.
    const std::vector<int64_t> listed = camera.FrameIntervals(first.index, {first.width, first.height});
    EXPECT_EQ(listed, (std::vector<int64_t>{1333333, 666666, 333333, 166666}));
    EXPECT_EQ(camera.IntervalsAt(first.index, {first.width, first.height}),
              (std::vector<int64_t>{166666, 333333, 666666, 1333333}));
    // For the missing format 99, FrameIntervals throws the driver's refusal, while IntervalsAt
    // answers with an empty list.
    const zeldcam::Error refused = ErrorOf([&] { camera.FrameIntervals(99, {640, 480}); });
    EXPECT_EQ(refused.kind(), zeldcam::Error::Kind::Driver);
    EXPECT_NE(refused.status(), 0);
    EXPECT_TRUE(camera.IntervalsAt(99, {640, 480}).empty());
}

// A frame is a view of the driver's buffer: it stays readable until it is released, even after its
// stream closed, and a released frame is empty.
TEST_F(ClientApi, AFrameHoldsItsBufferUntilReleasedEvenPastItsStream) {
    const auto system = Open("mono-fixed", true);
    auto stream = system->camera(0).OpenStream({.fourcc = "Y800"});
    stream->Start();
    std::optional<zeldcam::Frame> frame = stream->Next(10s);
    ASSERT_TRUE(frame.has_value());
    // The bytes are copied while the stream is open, so they can be compared once it is gone.
    const std::vector<uint8_t> first(frame->data(), frame->data() + frame->size());
    // Destroying the stream must leave the frame's buffer in place with its bytes unchanged.
    stream.reset();
    ASSERT_NE(frame->data(), nullptr);
    EXPECT_EQ(std::memcmp(frame->data(), first.data(), first.size()), 0);
    zeldcam::Frame moved = std::move(*frame);
    EXPECT_EQ(frame->data(), nullptr);
    moved.Release();
    EXPECT_EQ(moved.data(), nullptr);
    EXPECT_EQ(moved.size(), 0u);
}

} // namespace
