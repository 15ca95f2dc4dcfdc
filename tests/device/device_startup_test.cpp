// Start-up, shutdown and power changes through the real SRB_INITIALIZE_DEVICE: identity from the
// configuration ROM, the camera reset, what every failure leaves behind, and the power states.
#include <gtest/gtest.h>

#include <cstring>

#include "driver_src/device/register_map.h"
#include "driver_src/stream/stream_extension.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "sim/builtin_profiles.h"
#include "tests/kit/camera_rig.h"
#include "tests/kit/driver_pool.h"

namespace {

// Drives the driver's start-up, shutdown and power handling through kit::CameraRig against
// simulated cameras, then checks what is left in the DeviceExtension, on the bus, in the driver
// pool, in the IRP counts and in the registry. Each test builds a rig from a builtin profile name
// or from JSON parsed by Profile. It may then replace the configuration ROM or inject a bus or
// pool fault before calling Start. The fixture speeds up the kernel clock and opens a fresh
// in-memory registry store before each test, and undoes both afterwards. kBase is the command
// register base every camera here is expected to report, and IdentityFollowsTheConfigurationRom
// encodes it into a ROM entry.
constexpr ULONG kBase = 0xF0F00000;

using kit::DriverPoolBlocks;

// Count includes the terminating character, so one is dropped; a Count of 0 gives an empty string
// instead of wrapping to a huge length.
std::string NameOf(const CountedString& name) {
    return std::string(name.Buffer, name.Count ? name.Count - 1 : 0);
}

// A profile written in the test: identity plus whatever the case needs.
sim::CameraProfile Profile(const std::string& extra = "", const std::string& chipIdHi = "0x11",
                           const std::string& model = "ORX TEST") {
    // The JSON is built by concatenation, so a non-empty `extra` must begin with a comma, as in `,
    // "faults": {...}`, because it lands right after the model name's closing quote.
    return sim::ParseProfile(
        R"({"name": "test", "vendor_id": "0x000A47", "chip_id_hi": ")" + chipIdHi +
            R"(", "chip_id_lo": "0x0B2C0042", "vendor_name": "Orvex Imaging", "model_name": ")" + model +
            R"(")" + extra + "}",
        "test.json");
}

class StartUp : public ::testing::Test {
protected:
    void SetUp() override {
        kclock::SetSpeed(200); // the 200 ms settle and the polls pass quickly
        // A new store per test keeps names and settings one test writes from reaching the next.
        registry::OpenInMemoryStore();
    }
    void TearDown() override {
        // Clears any registry failures a test left pending before the store is closed.
        registry::FailNextCalls(STATUS_SUCCESS, 0);
        registry::CloseStore();
        kclock::SetSpeed(1);
    }
};

TEST_F(StartUp, EveryBuiltinCameraStartsAndShutdownReturnsEveryAllocation) {
    for (const std::string& name : sim::BuiltinProfileNames()) {
        SCOPED_TRACE(name);
        // Read before the rig exists and compared after its scope ends, so every block allocated
        // by construction, start-up and Stop must be gone.
        const size_t before = DriverPoolBlocks();
        {
            kit::CameraRig rig(name);
            ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
            DeviceExtension* device = rig.Extension();
            const sim::CameraProfile& profile = rig.Camera().Profile();
            EXPECT_EQ(NameOf(device->VendorName), profile.vendorName);
            EXPECT_EQ(NameOf(device->ModelName), profile.modelName);
            EXPECT_EQ(device->CommandRegisterBase, profile.commandRegsBase);
            EXPECT_EQ(device->NodeVendorId, profile.vendorId);
            // Only the low 32 bits are compared, because whether chip_id_hi also lands in the
            // serial depends on the camera family.
            EXPECT_EQ(device->SerialNumber & 0xFFFFFFFF, profile.chipIdLo);
            EXPECT_EQ(device->PropertySetCount, 10u);
            EXPECT_EQ(rig.Bus().ResetRegistrations(0), 1u) << "the reset routine is registered last";
            EXPECT_EQ(rig.Camera().PeekRegister(kBase + regs::CAMERA_POWER), regs::kCameraPowerOn);
            rig.Stop();
            EXPECT_EQ(rig.Bus().ResetRegistrations(0), 0u);
        }
        EXPECT_EQ(DriverPoolBlocks(), before) << "shutdown frees everything start-up allocated";
    }
}

// A configuration ROM assembled block by block as a camera lays it out: bus information, root
// directory, unit directory, unit dependent directory with the given entries, vendor and model
// leaves (a vendor leaf of length 0 when `vendor` is null).
std::vector<uint32_t> AssembleRom(const sim::CameraProfile& profile, const std::vector<uint32_t>& dependent,
                                  const char* vendor) {
    // Packs text four characters per quadlet, most significant byte first, with the last quadlet
    // zero-padded. The header's upper 16 bits count the quadlets after it. Example: "ORX TEST"
    // gives 2 text quadlets, so the leaf has 5 quadlets and a header of 4 << 16.
    auto text = [](const std::string& value) {
        std::vector<uint32_t> leaf{0, 0, 0}; // header (filled below), type, language
        for (size_t i = 0; i < value.size(); i += 4) {
            uint32_t quadlet = 0;
            for (size_t j = 0; j < 4; ++j)
                quadlet = quadlet << 8 | (i + j < value.size() ? uint8_t(value[i + j]) : 0);
            leaf.push_back(quadlet);
        }
        leaf[0] = uint32_t(leaf.size() - 1) << 16;
        return leaf;
    };
    // With no vendor, the leaf is a single header quadlet saying length 0.
    const std::vector<uint32_t> vendorLeaf = vendor ? text(vendor) : std::vector<uint32_t>{0};
    const std::vector<uint32_t> modelLeaf = text(profile.modelName);
    // Positions are in quadlets: the bus information block fills 0..4, the root directory (header
    // plus 3 entries) starts at 5, the unit directory (header plus 5 entries) at 9, and the
    // dependent directory at 15. With one dependent entry, vendorAt is 17, the 13-character vendor
    // leaf takes 7 quadlets, and modelAt is 24.
    const size_t root = 5, unit = root + 4, depend = unit + 6, vendorAt = depend + 1 + dependent.size(),
                 modelAt = vendorAt + vendorLeaf.size();
    std::vector<uint32_t> rom = {4u << 24 | 4u << 16, 0x31333934, 0x20FF9000,
                                 profile.vendorId << 8 | profile.chipIdHi, profile.chipIdLo};
    // An entry's offset counts quadlets from the entry's own position to its target. Example: the
    // root's 0x81 entry sits at 7, so pointing at vendorAt 17 gives 0x8100000A.
    auto offset = [&](uint32_t key, size_t from, size_t to) { return key << 24 | uint32_t(to - from); };
    rom.insert(rom.end(), {3u << 16, 0x03000000 | profile.vendorId, offset(0x81, root + 2, vendorAt),
                           offset(0xD1, root + 3, unit)});
    // The 0xD4 entry sits at unit + 3 = 12 and the model's 0x81 entry at unit + 5 = 14, matching
    // the offsets passed in.
    rom.insert(rom.end(), {5u << 16, 0x1200A02D, 0x13000102, offset(0xD4, unit + 3, depend), 0x17000000,
                           offset(0x81, unit + 5, modelAt)});
    // The dependent directory header carries the entry count in its upper half and leaves the
    // lower half 0.
    rom.push_back(uint32_t(dependent.size()) << 16);
    rom.insert(rom.end(), dependent.begin(), dependent.end());
    rom.insert(rom.end(), vendorLeaf.begin(), vendorLeaf.end());
    rom.insert(rom.end(), modelLeaf.begin(), modelLeaf.end());
    return rom;
}

TEST_F(StartUp, IdentityFollowsTheConfigurationRom) {
    // The entry's offset counts quadlets from 0xF0000000: (0xF0F00000 - 0xF0000000) / 4 =
    // 0x3C0000, giving 0x403C0000.
    const uint32_t baseEntry = 0x40000000 | (kBase - 0xF0000000) / 4;
    struct Case {
        const char* what;
        std::vector<uint32_t> dependent;
        const char* vendor;
        NTSTATUS status;
        ULONG base;
        const char* vendorName;
    } cases[] = {
        {"the first 0x40 entry, the directory's fifth quadlet, wins over a later one",
         {0x38000001, 0x39000002, 0x3A000003, baseEntry, 0x40000000 | 0x123456},
         "Orvex Imaging",
         STATUS_SUCCESS,
         kBase,
         "Orvex Imaging"},
        {"a directory of its header only leaves the base 0 and refuses the camera",
         {},
         "Orvex Imaging",
         STATUS_DEVICE_CONFIGURATION_ERROR,
         0,
         "Orvex Imaging"},
        {"a vendor leaf of length 0 gives UnknownVendor",
         {baseEntry},
         nullptr,
         STATUS_SUCCESS,
         kBase,
         "UnknownVendor"},
    };
    // Each case gets a fresh rig. The log is cleared after the ROM swap so that the write check
    // sees only start-up's requests.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::CameraRig rig(std::vector{Profile()});
        rig.Camera().ReplaceConfigRom(AssembleRom(rig.Camera().Profile(), c.dependent, c.vendor));
        rig.Bus().ClearLog();
        // Taken after the rig and ROM are set up, so only start-up's own allocations count.
        const size_t before = DriverPoolBlocks();
        EXPECT_EQ(rig.Start(), c.status);
        EXPECT_EQ(rig.Extension()->CommandRegisterBase, c.base);
        EXPECT_EQ(NameOf(rig.Extension()->VendorName), c.vendorName);
        EXPECT_EQ(rig.Extension()->VendorName.Count, std::strlen(c.vendorName) + 1);
        EXPECT_EQ(NameOf(rig.Extension()->ModelName), "ORX TEST");
        if (!NT_SUCCESS(c.status)) {
            EXPECT_TRUE(kit::RequestsOf(rig.Bus(), REQUEST_ASYNC_WRITE).empty())
                << "nothing written to address 0";
            EXPECT_EQ(DriverPoolBlocks(), before);
        }
    }
}

TEST_F(StartUp, FamilyFlagsSerialAndLongNames) {
    const std::string forty(40, 'M');
    // chip_id_hi 0x12 selects family 4, and a 40-character model tests names longer than the
    // registry keeps.
    kit::CameraRig rig(std::vector{Profile("", "0x12", forty)});
    ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
    DeviceExtension* device = rig.Extension();
    EXPECT_EQ(device->ModelFlags & 0x1F, kFamily4);
    // 0x12 << 32 | 0x0B2C0042 = 0x120B2C0042.
    EXPECT_EQ(device->SerialNumber, 0x120B2C0042ull) << "chip_id_hi in bits 39..32 on the maker's families";
    EXPECT_EQ(NameOf(device->ModelName), forty) << "kept in full";

    // The registry keeps the vendor, not the 40-character model (too long for its 32 characters).
    HANDLE key;
    ASSERT_EQ(IoOpenDeviceRegistryKey(device->RegistryDeviceObject, PLUGPLAY_REGKEY_DEVICE, KEY_READ, &key),
              STATUS_SUCCESS);
    UCHAR buffer[128];
    ULONG length = 0;
    UNICODE_STRING vendor, model;
    RtlInitUnicodeString(&vendor, u"VendorName");
    RtlInitUnicodeString(&model, u"ModelName");
    EXPECT_EQ(ZwQueryValueKey(key, &vendor, KeyValuePartialInformation, buffer, sizeof(buffer), &length),
              STATUS_SUCCESS);
    auto* info = reinterpret_cast<KEY_VALUE_PARTIAL_INFORMATION*>(buffer);
    EXPECT_EQ(info->Type, REG_SZ);
    // sizeof includes the terminating char16_t: 13 characters plus 1, times 2 bytes, is 28.
    EXPECT_EQ(info->DataLength, sizeof(u"Orvex Imaging"));
    EXPECT_EQ(ZwQueryValueKey(key, &model, KeyValuePartialInformation, buffer, sizeof(buffer), &length),
              STATUS_OBJECT_NAME_NOT_FOUND);
    ZwClose(key);

    // chip_id_hi 0x01 sets no family bits, so the serial is chip_id_lo alone.
    kit::CameraRig other(std::vector{Profile("", "0x01")});
    ASSERT_EQ(other.Start(), STATUS_SUCCESS);
    EXPECT_EQ(other.Extension()->ModelFlags & 0x1F, 0u);
    EXPECT_EQ(other.Extension()->SerialNumber, 0x0B2C0042ull) << "chip_id_lo only on other cameras";
}

TEST_F(StartUp, StuckInitializeIsPolledTenTimesThenStartUpGoesOn) {
    // hold_initialize keeps the camera's INITIALIZE register from clearing, so every poll finds it
    // still set.
    kit::CameraRig rig(std::vector{Profile(R"(, "faults": {"hold_initialize": true})")});
    rig.Bus().ClearLog();
    const LONGLONG start = kclock::Now();
    ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
    size_t polls = 0;
    // Counts only reads of the INITIALIZE register; each comparison adds 0 or 1.
    for (const auto& read : kit::RequestsOf(rig.Bus(), REQUEST_ASYNC_READ))
        polls += read.offsetLow == kBase + regs::INITIALIZE;
    EXPECT_EQ(polls, 10u);
    // Clock ticks are 100 ns, so 700 ms is 7,000,000. This is the simulated clock, which runs 200
    // times faster than real time.
    EXPECT_GE(kclock::Now() - start, (200 + 10 * 50) * 10'000) << "the settle and ten 50 ms waits";
}

TEST_F(StartUp, EveryFailingStepEndsStartUpWithItsStatusAndLeavesNothing) {
    struct Case {
        const char* what;
        std::optional<ULONG> failingRequest; // a bus request that fails, or
        ULONG failingTag;                    // a pool tag whose nth allocation fails
        NTSTATUS expected;
        // Defaults to the first allocation with the tag; larger values let earlier allocations
        // succeed, so partly built state has to be unwound.
        ULONG nth = 1;
    } cases[] = {
        {"host information", REQUEST_GET_LOCAL_HOST_INFO, 0, STATUS_DEVICE_DATA_ERROR},
        {"generation count", REQUEST_GET_GENERATION_COUNT, 0, STATUS_DEVICE_DATA_ERROR},
        {"configuration information", REQUEST_GET_CONFIGURATION_INFO, 0, STATUS_DEVICE_DATA_ERROR},
        {"the reset write", REQUEST_ASYNC_WRITE, 0, STATUS_DEVICE_DATA_ERROR},
        {"the reset routine's registration", REQUEST_BUS_RESET_NOTIFICATION, 0, STATUS_DEVICE_DATA_ERROR},
        {"the ROM header copy", std::nullopt, PoolTag("ZcRo"), STATUS_INSUFFICIENT_RESOURCES},
        {"a directory", std::nullopt, PoolTag("ZcDi"), STATUS_INSUFFICIENT_RESOURCES},
        {"a leaf", std::nullopt, PoolTag("ZcLf"), STATUS_INSUFFICIENT_RESOURCES},
        {"the property set table", std::nullopt, PoolTag("ZcPs"), STATUS_INSUFFICIENT_RESOURCES},
        {"a property item array", std::nullopt, PoolTag("ZcPi"), STATUS_INSUFFICIENT_RESOURCES},
        {"the list of item arrays", std::nullopt, PoolTag("ZcPl"), STATUS_INSUFFICIENT_RESOURCES},
        {"the reset recovery record: start-up goes on without it", std::nullopt, PoolTag("ZcRv"),
         STATUS_SUCCESS},
        {"the mode list", std::nullopt, PoolTag("ZcMl"), STATUS_INSUFFICIENT_RESOURCES},
        {"the catalogue", std::nullopt, PoolTag("ZcCa"), STATUS_INSUFFICIENT_RESOURCES, 3},
        {"a packet-size sweep", std::nullopt, PoolTag("ZcSw"), STATUS_INSUFFICIENT_RESOURCES},
        {"a published range after others", std::nullopt, PoolTag("ZcPb"), STATUS_INSUFFICIENT_RESOURCES, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::CameraRig rig("color-f7");
        const size_t before = DriverPoolBlocks();
        // An IRP snapshot per case, so the balance check covers only this case's start-up.
        const auto irps = iomgr::ReadStats();
        if (c.failingRequest)
            rig.Bus().InjectStatus(STATUS_DEVICE_DATA_ERROR, 1, rig.RequestsOf(0, *c.failingRequest));
        else
            pool::FailNthAllocationWithTag(c.failingTag, c.nth);
        EXPECT_EQ(rig.Start(), c.expected);
        // Cleared before the checks and rig destruction, so teardown and the next case allocate
        // normally.
        pool::ClearAllocationFaults();
        // The ZcRv case succeeds, so its leftovers are freed by the rig's shutdown rather than
        // checked here.
        if (!NT_SUCCESS(c.expected)) {
            EXPECT_EQ(DriverPoolBlocks(), before);
            EXPECT_EQ(rig.Bus().ResetRegistrations(0), 0u);
            const auto after = iomgr::ReadStats();
            // Every IRP allocated during the failed start-up must also have been freed.
            EXPECT_EQ(after.irpsAllocated - irps.irpsAllocated, after.irpsFreed - irps.irpsFreed);
        }
    }
}

TEST_F(StartUp, FailingRegistryNeverFailsStartUp) {
    kit::CameraRig rig("color-f7");
    // 1000 failures is more than start-up makes, so each registry call it makes fails.
    registry::FailNextCalls(STATUS_REGISTRY_IO_FAILED, 1000);
    EXPECT_EQ(rig.Start(), STATUS_SUCCESS);
    // Closing the store makes the restart run with no store at all, not a failing one.
    registry::CloseStore();
    EXPECT_EQ(rig.Restart(), STATUS_SUCCESS) << "nor does a registry with no store";
}

TEST_F(StartUp, PowerChangesAreStoredAndSaveAndRestoreAnOpenStreamsState) {
    kit::CameraRig rig("mono-fixed");
    ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
    // Sends the SRB without an IRP; this is the path that accepts any state while no stream is
    // open.
    auto power = [&](DEVICE_POWER_STATE state) {
        return rig
            .Send(
                SRB_CHANGE_POWER_STATE,
                [&](HW_STREAM_REQUEST_BLOCK& srb) { srb.CommandData.DeviceState = state; }, 0)
            ->Srb()
            .Status;
    };
    EXPECT_EQ(power(PowerDeviceD2), STATUS_SUCCESS) << "no stream: any state is stored";
    EXPECT_EQ(rig.Extension()->DevicePowerState, PowerDeviceD2);
    EXPECT_EQ(power(PowerDeviceD0), STATUS_SUCCESS);

    // The stream lives on the stack, so OpenStream must be cleared before the test returns.
    StreamExtension stream{};
    stream.StreamState = KSSTATE_RUN;
    rig.Extension()->OpenStream = &stream;
    auto powerWithIrp = [&](DEVICE_POWER_STATE state, UCHAR minor) {
        auto request = rig.Host().NewRequest(rig.Device(), SRB_CHANGE_POWER_STATE);
        request->AttachIrp(IRP_MJ_POWER, minor);
        request->Srb().CommandData.DeviceState = state;
        rig.Host().Send(*request);
        return request->Srb().Status;
    };
    // Going to D3 with a stream open records the running state in SavedStreamState.
    EXPECT_EQ(powerWithIrp(PowerDeviceD3, IRP_MN_SET_POWER), STATUS_SUCCESS);
    EXPECT_EQ(stream.SavedStreamState, KSSTATE_RUN);
    // What the restore does with a pin whose state changed meanwhile: the streaming tests.
    EXPECT_EQ(powerWithIrp(PowerDeviceD0, IRP_MN_SET_POWER), STATUS_SUCCESS);
    EXPECT_EQ(stream.StreamState, KSSTATE_RUN);
    // D2 is refused while a stream is open, although it was accepted with none.
    EXPECT_EQ(powerWithIrp(PowerDeviceD2, IRP_MN_SET_POWER), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(rig.Extension()->DevicePowerState, PowerDeviceD0) << "a refused state is not stored";
    // A power SRB whose IRP carries IRP_MN_QUERY_STOP_DEVICE is not handled.
    EXPECT_EQ(powerWithIrp(PowerDeviceD3, IRP_MN_QUERY_STOP_DEVICE), STATUS_NOT_IMPLEMENTED);
    // Cleared before `stream` goes out of scope, so the rig's shutdown never reaches a dead stack
    // object.
    rig.Extension()->OpenStream = nullptr;
}

} // namespace
