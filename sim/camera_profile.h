// A simulated camera's description, read from a JSON profile. Profiles ship in sim/profiles/ and
// are built into the program; users may pass a path to a profile of their own. The records hold
// what the profile says; the camera derives its registers from them (sim/camera_layout.h).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/nt_types.h"
#include "sim/scene.h"

namespace sim {

// A register named in a profile by its offset ("0x100") or its IIDC name ("V_FORMAT_INQ"); the
// camera resolves it once its register space is laid out.
struct RegisterReference {
    std::string key;  // as written in the profile
    std::string path; // key path in the profile, for messages
};

// A raw register value that overrides what the camera derives (`registers` sections).
struct RawRegister {
    RegisterReference where;
    uint32_t value = 0;
};

// --- Features -----------------------------------------------------------------------------------

// A feature laid out like an IIDC feature: the IIDC features, the maker's exposure auto maximum,
// and (with three components and eight-bit values) the maker's white balance.
struct FeatureProfile {
    std::string name;    // "shutter", "white_balance", ... (messages and register names)
    uint32_t offset = 0; // feature offset added to the inquiry, absolute-offset and control bases

    // Capabilities, as the inquiry register reports them.
    bool onePush = false;
    bool readout = true;
    bool onOff = false;
    bool autoMode = false;
    bool manual = true;
    bool absolute = false;

    // Integer control: range, power-up value and automatic adjustment. One component per value
    // the control register carries (white balance: U/B then V/R; the maker's: U/B, third, V/R).
    uint32_t min = 0;
    uint32_t max = 0;
    std::vector<uint32_t> value;
    std::vector<uint32_t> autoTarget; // where automatic and one-push adjustments end
    uint32_t autoStep = 1;            // per frame period in automatic mode
    uint32_t onePushMs = 100;         // camera time a one-push adjustment takes

    // Absolute control (single-component features only): the value in the feature's unit, tied to
    // the integer through a linear map of min..max onto absMin..absMax or a table of points.
    double absMin = 0;
    double absMax = 0;
    std::string unit;                             // "s", "dB", ...; gain in "dB" scales light by 10^(x/20)
    std::vector<std::pair<uint32_t, double>> map; // [integer, absolute] points; empty: linear
};

// --- Fixed video formats (0 to 2) -----------------------------------------------------------------

struct FixedModeProfile {
    uint32_t rateInq = 0;      // V_RATE_INQ word, bit 31-j for rate code j (derived from a list or raw)
    bool rateInqFails = false; // reads of V_RATE_INQ fail; the camera runs every rate its speed carries
};

struct FixedFormatProfile {
    std::optional<uint32_t> modeInq;            // raw V_MODE_INQ word; derived from `modes` when absent
    std::map<uint32_t, FixedModeProfile> modes; // by mode number
};

// --- Format_7 ------------------------------------------------------------------------------------

// How FRAME_INTERVAL_INQ (and the transmitter's frame interval) follows from the packets a frame
// takes, n = ceil(total bytes / packet bytes).
struct FrameIntervalModel {
    enum Kind {
        Zero,     // reads 0.0; frames follow each other after n cycles
        Seconds,  // reads n x 125 us x factor, in seconds
        Fps,      // reads 1 / (n x 125 us x factor), in frames per second
        Constant, // reads `value`, in seconds or (valueInFps) frames per second
    } kind = Seconds;
    double factor = 1.0;
    double value = 0.0;
    bool valueInFps = false;

    bool operator==(const FrameIntervalModel&) const = default;
};

struct PacketSizeRange {
    uint32_t lo = 0; // inclusive bounds, bytes
    uint32_t hi = 0;
    bool operator==(const PacketSizeRange&) const = default;
};

enum class ValueSetting { Present, Absent, Fail, Stuck }; // Stuck: Setting_1, once written, never clears

// What a Format_7 mode reports that may depend on its programmed state.
struct Format7Dynamics {
    FrameIntervalModel frameInterval;
    bool errorFlag1 = false;                 // ErrorFlag_1 after a Setting_1 latch
    std::vector<PacketSizeRange> errorFlag2; // packet sizes the camera refuses
    std::optional<uint64_t> totalBytes;      // TOTAL_BYTES instead of the image's bytes
    ValueSetting valueSetting = ValueSetting::Present;
};

// Dynamics that replace the mode's own when the programmed state matches `when`.
struct Format7Override {
    std::optional<uint32_t> width; // the `when` part: any subset
    std::optional<uint32_t> height;
    std::optional<ColorCoding> coding;

    std::optional<FrameIntervalModel> frameInterval; // the replaced parts
    std::optional<bool> errorFlag1;
    std::optional<std::vector<PacketSizeRange>> errorFlag2;
    std::optional<uint64_t> totalBytes;
    std::optional<ValueSetting> valueSetting;
};

struct Format7ModeProfile {
    uint32_t maxWidth = 0; // image pixels of this mode
    uint32_t maxHeight = 0;
    uint32_t unitWidth = 1;
    uint32_t unitHeight = 1;
    uint32_t positionUnitX = 0; // 0: the position is not adjustable along that axis
    uint32_t positionUnitY = 0;
    uint32_t binning = 1; // sensor pixels an image pixel spans in each direction: 1, 2 or 4
    std::vector<ColorCoding> codings;
    BayerFilter filter = BayerFilter::RGGB;
    bool filterFails = false; // reads of COLOR_FILTER_ID fail
    uint32_t packetUnit = 4;  // bytes
    uint32_t packetMax = 4;
    Format7Dynamics dynamics;
    std::vector<Format7Override> overrides; // applied in order
};

struct Format7Profile {
    std::optional<uint32_t> modeInq; // raw V_MODE_INQ_7 word
    std::map<uint32_t, Format7ModeProfile> modes;
};

// --- Trigger -------------------------------------------------------------------------------------

struct TriggerProfile {
    std::vector<uint32_t> modes; // available trigger modes: 0..3 and 14
    bool polaritySelectable = false;
    bool softwareTrigger = false;
    uint32_t modeWord = 0; // TRIGGER_MODE at power-up
};

// --- The maker's register block ------------------------------------------------------------------

// A window of the camera's own memory (defect maps and the like), reachable over the bus.
struct MemoryBlockProfile {
    uint32_t address = 0;         // bus address (low 32 bits), quadlet aligned
    uint32_t length = 0;          // bytes, a multiple of 4
    std::vector<uint8_t> content; // initial bytes; the rest is zero
};

// Three quadlets: minimum, maximum and current value (writable) of an auto-function parameter.
struct AutoFunctionValueProfile {
    uint32_t min = 0;
    uint32_t max = 0;
    uint32_t value = 0;
};

struct AutoFunctionsProfile {
    bool firstSwitch = false;
    std::optional<AutoFunctionValueProfile> first;
    std::optional<AutoFunctionValueProfile> second;
    uint32_t control = 0; // control word at power-up
};

struct MakerProfile {
    std::string key = "maker"; // the section's spelling ("maker" or the older "maker_block")

    uint32_t firmwareVersion = 0;
    bool firmwareFails = false;                        // reads of the firmware version fail
    std::optional<uint32_t> control038;                // maker's control registers present, with
    std::optional<uint32_t> control03C;                //   their power-up values
    bool softwareTrigger = false;                      // 0x054 fires a trigger
    std::optional<uint32_t> packedAutoFunction;        // older layout, power-up value
    std::optional<FeatureProfile> whiteBalance;        // components U/B, third, V/R
    std::optional<AutoFunctionsProfile> autoFunctions; // block layout
    std::optional<MemoryBlockProfile> memoryBlock;
    std::optional<std::string> description;
    std::optional<std::array<int32_t, 9>> colorMatrix; // rows of a 3x3 matrix, 64 = 1.0
    bool greenSmoothing = false;
    std::optional<FeatureProfile> exposureAutoMax;
    std::optional<uint32_t> capabilities; // raw capability word; derived when absent
    std::vector<RawRegister> registers;   // raw values, by offset from the block or by name
};

// --- Faults --------------------------------------------------------------------------------------

enum class RegisterAccess : uint8_t { Read = 1, Write = 2, Both = 3 };

struct RegisterFaultProfile {
    RegisterReference where;
    RegisterAccess access = RegisterAccess::Read;
    NTSTATUS status = 0;
};

struct FaultsProfile {
    bool holdInitialize = false; // INITIALIZE never clears
    std::vector<RegisterFaultProfile> registers;
};

// --- The camera ----------------------------------------------------------------------------------

struct CameraProfile {
    std::string name;
    std::string summary;
    std::string origin; // file or built-in name it was read from

    // Identity: EUI-64 = vendor id (24 bits), chip_id_hi (8 bits), chip_id_lo (32 bits).
    uint32_t vendorId = 0;
    uint8_t chipIdHi = 0;
    uint32_t chipIdLo = 0;
    // The node's unique id: vendor id, chip_id_hi, chip_id_lo.
    uint64_t Eui64() const { return uint64_t(vendorId) << 40 | uint64_t(chipIdHi) << 32 | chipIdLo; }
    std::string vendorName;
    std::string modelName;

    uint32_t commandRegsBase = 0xF0F00000; // bus address of the IIDC command registers
    uint32_t speedFlags = 0x04;            // fastest speed, SPEED_FLAGS_* (S400 by default)
    uint32_t initializeMs = 10;            // camera time INITIALIZE stays set after a reset

    // Video: formats 0 to 2 by number, Format_7, and a raw V_FORMAT_INQ word. A colour sensor's
    // filter, when the camera has one, turns the monochrome fixed modes into its raw mosaic.
    std::map<uint32_t, FixedFormatProfile> fixedFormats;
    std::optional<BayerFilter> sensorFilter;
    Format7Profile format7;
    std::optional<uint32_t> formatInq;

    std::vector<FeatureProfile> features; // in feature offset order
    std::optional<TriggerProfile> trigger;
    std::optional<MakerProfile> maker;
    FaultsProfile faults;
    SceneLayout scene; // sensor size defaults to the largest image a mode takes

    std::vector<RawRegister> registers; // the last override, by offset from the command base or name
};

// A profile that cannot be used; the message names the file and the field.
class ProfileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Longest vendor or model name a profile may give, in bytes: both text leaves at this length, with
// the rest of the configuration ROM, still fit the ROM's 1 KB window.
inline constexpr size_t kMaxRomNameBytes = 255;

// Throws the ProfileError for the field at key path `path` ("format7.modes.0.packet.unit") of the
// profile read from `origin`.
[[noreturn]] void FailProfile(const std::string& origin, const std::string& path, const std::string& what);

// `nameOrPath`: a built-in profile name ("color-f7") or a path to a JSON file.
CameraProfile LoadProfile(const std::string& nameOrPath);
CameraProfile ParseProfile(const std::string& jsonText, const std::string& origin);
std::vector<std::string> BuiltinProfileNames();

} // namespace sim
