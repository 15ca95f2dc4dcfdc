// Camera settings across processes, through the durable registry store: a setting changed in one
// run comes back at the next start-up in a new process, and a process killed while it saves leaves
// a store the next start-up reads. The other processes are this test binary, run again for one of
// the child cases below (disabled, so that they run only when asked for).
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "driver_src/controls/feature_registers.h"
#include "driver_src/controls/feature_slots.h"
#include "platform/registry/registry_store.h"
#include "tests/kit/camera_rig.h"

extern char** environ;

namespace {

constexpr const char* kStoreVariable = "ZELDCAM_TEST_STORE";
constexpr const char* kGainVariable = "ZELDCAM_TEST_GAIN";
constexpr ULONG kGainOffset = 0x20;
constexpr ULONG kManual = 2;

// Starts this test binary running the disabled case `child`, with the store and gain it needs.
pid_t Spawn(const std::string& child, const std::string& store, int gain) {
    std::string filter = "--gtest_filter=SettingsChild.DISABLED_" + child;
    const char* arguments[] = {"/proc/self/exe", filter.c_str(), "--gtest_also_run_disabled_tests", nullptr};
    std::string storeEntry = std::string(kStoreVariable) + "=" + store;
    std::string gainEntry = std::string(kGainVariable) + "=" + std::to_string(gain);
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.push_back(*entry);
    environment.push_back(storeEntry.data());
    environment.push_back(gainEntry.data());
    environment.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, const_cast<char**>(arguments), environment.data()) != 0)
        return -1;
    return pid;
}

int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string TemporaryStore(const char* name) {
    std::filesystem::path directory = std::filesystem::temp_directory_path() /
                                      ("zeldcam-" + std::string(name) + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    return (directory / "registry.sqlite3").string();
}

// One run of the driver: start mono-fixed, set its gain by hand, shut down (which saves).
bool RunSettingGain(int gain) {
    kit::CameraRig rig("mono-fixed");
    if (rig.Start() != STATUS_SUCCESS)
        return false;
    DeviceExtension* device = rig.Extension();
    if (SetFeatureInteger(device, kGainOffset, &device->Features[kSlotGain], kManual, gain) != STATUS_SUCCESS)
        return false;
    rig.Stop();
    return true;
}

ULONG GainAtStartUp(const std::string& store) {
    EXPECT_TRUE(registry::OpenStore(store)) << registry::LastError();
    kit::CameraRig rig("mono-fixed"); // a camera at power-up: its gain is the profile's
    EXPECT_EQ(rig.Start(), STATUS_SUCCESS);
    const ULONG gain = rig.Extension()->Features[kSlotGain].Control & 0xFFF;
    EXPECT_EQ(rig.Camera().PeekRegister(rig.Camera().Profile().commandRegsBase + 0x800 + kGainOffset) & 0xFFF, gain)
        << "what the driver holds is what the camera was given";
    rig.Stop();
    registry::CloseStore();
    return gain;
}

class SettingsRestart : public ::testing::Test {
protected:
    void SetUp() override { kclock::SetSpeed(200); }
    void TearDown() override {
        registry::CloseStore();
        kclock::SetSpeed(1);
    }
};

TEST_F(SettingsRestart, ASettingComesBackAtTheNextStartUpInANewProcess) {
    const std::string store = TemporaryStore("restart");
    ASSERT_EQ(Wait(Spawn("SetGainAndShutDown", store, 321)), 0);
    EXPECT_EQ(GainAtStartUp(store), 321u);
    ASSERT_EQ(Wait(Spawn("SetGainAndShutDown", store, 77)), 0);
    EXPECT_EQ(GainAtStartUp(store), 77u) << "the last shutdown's value";
}

TEST_F(SettingsRestart, AProcessKilledWhileSavingLeavesAStoreTheNextStartUpReads) {
    const std::string store = TemporaryStore("killed");
    for (int round = 0; round < 4; ++round) {
        pid_t child = Spawn("SaveForever", store, 0);
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + 70 * round));
        kill(child, SIGKILL);
        Wait(child);
        // Whatever the child was doing, the store opens and holds a gain the child saved (or none).
        const ULONG gain = GainAtStartUp(store);
        EXPECT_LT(gain, 600u);
    }
}

// ---- The other processes' side ----------------------------------------------------------------

class SettingsChild : public ::testing::Test {
protected:
    void SetUp() override {
        const char* store = std::getenv(kStoreVariable);
        ASSERT_NE(store, nullptr);
        ASSERT_TRUE(registry::OpenStore(store)) << registry::LastError();
        kclock::SetSpeed(200);
    }
};

TEST_F(SettingsChild, DISABLED_SetGainAndShutDown) {
    EXPECT_TRUE(RunSettingGain(std::atoi(std::getenv(kGainVariable))));
}

TEST_F(SettingsChild, DISABLED_SaveForever) {
    for (int gain = 0;; gain = (gain + 37) % 600)
        RunSettingGain(gain);
}

} // namespace
