// The plug-in's Exposure and Gain items over the real capture filter, driver and simulated
// cameras: what each camera gets, every value reaching the camera's registers, the unit
// conversions, save and load, and the library unloading once the items are gone.
#include <bit>
#include <cmath>
#include <fstream>
#include <limits>

#include "include/zeldcam/property_ids.h"
#include "include/zeldcam/property_records.h"
#include "platform/com/task_memory.h"
#include "tests/plugin/camera_items.h"

namespace plugin_test {
namespace {

using namespace zeldcam::ids;

// A camera of our own: absolute shutter without automatic mode, the automatic-exposure reference,
// the maker's exposure limit with its automatic switch, absolute gain without automatic mode.
std::string OwnProfile() {
    // Each call writes the same file again, so both tests that use this profile get identical
    // contents.
    const std::string path = ::testing::TempDir() + "plugin-items-camera.json";
    std::ofstream(path) << R"({
      "name": "plugin-items", "vendor_id": "0x000A47", "chip_id_hi": "0x11", "chip_id_lo": 7,
      "vendor_name": "Orvex Imaging", "model_name": "ORX AE", "firmware_version": 3120,
      "fixed_formats": {"0": {"modes": {"5": [2, 3, 4]}}},
      "features": {
        "auto_exposure": {"min": 0, "max": 255, "value": 100},
        "shutter": {"min": 1, "max": 4095, "value": 500, "absolute": true, "unit": "s",
                    "map": [[1, 0.00002], [4095, 0.5]]},
        "gain": {"min": 0, "max": 680, "value": 0, "absolute": true, "unit": "dB", "abs_min": 0, "abs_max": 34}
      },
      "maker": {"exposure_auto_max": {"min": 1, "max": 4095, "value": 2000, "auto": true, "absolute": true,
                                      "unit": "s", "abs_min": 0.0001, "abs_max": 1.0}}
    })";
    return path;
}

// Each case names a profile and the Layout expected for the Exposure and Gain items.
TEST_F(CameraItems, EachCameraGetsTheItemsItsDriverOffers) {
    const struct {
        std::string profile;
        std::string exposure; // "" for no item
        std::string gain;
    } cases[] = {
        {"color-f7", "Value[Range,AbsoluteValue] Auto[Switch] Auto Max Value[Range,AbsoluteValue]",
         "Value[Range,AbsoluteValue] Auto[Switch]"},
        {"bin-f7", "Value[Range,AbsoluteValue] Auto[Switch]", "Value[Range,AbsoluteValue]"},
        // Neither the exposure time in seconds nor the gain in decibels: no items at all.
        {"yuv-fixed", "", ""},
        {"mono-fixed", "", ""},
        {OwnProfile(),
         "Value[Range,AbsoluteValue] Auto[Switch] Auto Reference[Range] Auto Max Value[Range,AbsoluteValue] "
         "Auto[Switch]",
         "Value[Range,AbsoluteValue]"},
    };
    // Each case releases its item pointers before calling TearDown itself. TearDown needs the
    // plug-in to unload without force, which fails while items are still held; the next Open then
    // builds a fresh rig and host.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        Open(c.profile);
        auto exposure = Exposure();
        auto gain = Gain();
        EXPECT_EQ(exposure ? Layout(exposure.Get()) : "", c.exposure);
        EXPECT_EQ(gain ? Layout(gain.Get()) : "", c.gain);
        // The callback results follow registration order, Exposure then Gain. Each is true exactly
        // when that item was built, which is when its expected layout is not empty.
        EXPECT_EQ(device.callbackResults, (std::vector<bool>{!c.exposure.empty(), !c.gain.empty()}));
        exposure.Reset();
        gain.Reset();
        TearDown();
    }
}

TEST_F(CameraItems, GainReachesTheCameraInDecibelsAndRawUnits) {
    Open("color-f7");
    auto gain = Gain();
    auto decibels =
        InterfaceOf<IVCDAbsoluteValueProperty>(gain.Get(), u"Value", IID_IVCDAbsoluteValueProperty);
    auto raw = InterfaceOf<IVCDRangeProperty>(gain.Get(), u"Value", IID_IVCDRangeProperty);
    auto automatic = InterfaceOf<IVCDSwitchProperty>(gain.Get(), u"Auto", IID_IVCDSwitchProperty);
    ASSERT_TRUE(decibels && raw && automatic);

    // 12.349 dB is written as 1234 hundredths: the camera holds 12.34 dB.
    ASSERT_EQ(decibels->SetValue(12.349), S_OK);
    // 12.34 has no exact float form, so the comparison allows a few units of float rounding.
    EXPECT_FLOAT_EQ(AbsoluteValue(kSlotGain), 12.34f);
    double value = 0;
    ASSERT_EQ(decibels->Value(&value), S_OK);
    // The value is read back from the camera's stored value, not from what the host passed in, so
    // the truncated 12.34 returns.
    EXPECT_DOUBLE_EQ(value, 12.34);
    double maximum = 0;
    ASSERT_EQ(decibels->Max(&maximum), S_OK);
    EXPECT_DOUBLE_EQ(maximum, 34.0);
    Text unit;
    LONG scale = 0;
    EXPECT_EQ(decibels->Unit(unit.Out()), S_OK);
    EXPECT_EQ(unit.Value(), u"dB");
    EXPECT_EQ(decibels->Scale(&scale), S_OK);
    // The decibel value reports scale 1; the exposure seconds below report scale 2.
    EXPECT_EQ(scale, 1);

    ASSERT_EQ(raw->SetValue(200), S_OK);
    // The raw value sits in the low 12 bits of the gain control word, so 200 is read back
    // unchanged.
    EXPECT_EQ(ControlWord(kSlotGain) & 0xFFF, 200u);
    EXPECT_EQ(ControlWord(kSlotGain) & kAutomaticBit, 0u) << "a raw value keeps the manual mode";
    LONG rawValue = 0;
    ASSERT_EQ(raw->Value(&rawValue), S_OK);
    EXPECT_EQ(rawValue, 200);

    // Automatic gain: the camera regulates, and the values are not available to change.
    ASSERT_EQ(automatic->SetSwitch(VARIANT_TRUE), S_OK);
    EXPECT_NE(ControlWord(kSlotGain) & kAutomaticBit, 0u);
    VARIANT_BOOL available = VARIANT_TRUE;
    ASSERT_EQ(decibels->Available(&available), S_OK);
    EXPECT_EQ(available, VARIANT_FALSE);
    // Switching on what is on writes nothing.
    rig->Bus().ClearLog();
    ASSERT_EQ(automatic->SetSwitch(VARIANT_TRUE), S_OK);
    EXPECT_EQ(Writes(), 0u);
    ASSERT_EQ(automatic->SetSwitch(VARIANT_FALSE), S_OK);
    EXPECT_EQ(ControlWord(kSlotGain) & kAutomaticBit, 0u);
    ASSERT_EQ(decibels->Available(&available), S_OK);
    EXPECT_EQ(available, VARIANT_TRUE);
}

TEST_F(CameraItems, ExposureReachesTheCameraInSecondsAndItsLimit) {
    Open("color-f7");
    auto exposure = Exposure();
    auto seconds =
        InterfaceOf<IVCDAbsoluteValueProperty>(exposure.Get(), u"Value", IID_IVCDAbsoluteValueProperty);
    auto automatic = InterfaceOf<IVCDSwitchProperty>(exposure.Get(), u"Auto", IID_IVCDSwitchProperty);
    auto limit = InterfaceOf<IVCDRangeProperty>(exposure.Get(), u"Auto Max Value", IID_IVCDRangeProperty);
    auto limitSeconds = InterfaceOf<IVCDAbsoluteValueProperty>(exposure.Get(), u"Auto Max Value",
                                                               IID_IVCDAbsoluteValueProperty);
    ASSERT_TRUE(seconds && automatic && limit && limitSeconds);

    // The standard camera control's value is the driver's exposure key, log2 of the seconds.
    auto key = InterfaceOf<IVCDRangeProperty>(exposure.Get(), u"Value", IID_IVCDRangeProperty);
    ASSERT_TRUE(key);
    ASSERT_EQ(key->SetValue(-5), S_OK);
    // A key of -5 means 2 to the power -5 seconds, 0.03125, which a float holds exactly, so exact
    // equality is safe here.
    EXPECT_EQ(AbsoluteValue(kSlotShutter), 0.03125f);
    LONG keyValue = 0;
    ASSERT_EQ(key->Value(&keyValue), S_OK);
    EXPECT_EQ(keyValue, -5);

    // The host's double becomes the single nearest to it.
    ASSERT_EQ(seconds->SetValue(0.01), S_OK);
    // 0.01 is not exact in single precision. The camera holds 0.01f, and reading it back gives
    // that float widened to double, not 0.01.
    EXPECT_EQ(AbsoluteValue(kSlotShutter), 0.01f);
    double value = 0;
    ASSERT_EQ(seconds->Value(&value), S_OK);
    EXPECT_EQ(value, double(0.01f));
    Text unit;
    LONG scale = 0;
    EXPECT_EQ(seconds->Unit(unit.Out()), S_OK);
    EXPECT_EQ(unit.Value(), u"sec");
    EXPECT_EQ(seconds->Scale(&scale), S_OK);
    EXPECT_EQ(scale, 2);

    // The limit as an integer counts 100 microseconds: 0.5 s reads 5000, 2500 writes 0.25 s.
    rig->Camera().PokeRegister(rig->Extension()->Features[kSlotExposureAutoMax].AbsoluteAddress + 8,
                               std::bit_cast<ULONG>(0.5f));
    LONG units = 0;
    ASSERT_EQ(limit->Value(&units), S_OK);
    EXPECT_EQ(units, 5000);
    ASSERT_EQ(limit->SetValue(2500), S_OK);
    EXPECT_EQ(AbsoluteValue(kSlotExposureAutoMax), 0.25f);
    LONG minimum = 0, maximum = 0;
    ASSERT_EQ(limit->Min(&minimum), S_OK);
    ASSERT_EQ(limit->Max(&maximum), S_OK);
    EXPECT_EQ(minimum, 1);
    // In 100-microsecond units, 10000 is 1 second.
    EXPECT_EQ(maximum, 10000);
    ASSERT_EQ(limitSeconds->SetValue(0.125), S_OK);
    // 0.125 is exact in a float, so the limit's seconds interface writes it without rounding.
    EXPECT_EQ(AbsoluteValue(kSlotExposureAutoMax), 0.125f);

    // Automatic exposure through the driver's seconds record.
    ASSERT_EQ(automatic->SetSwitch(VARIANT_TRUE), S_OK);
    EXPECT_NE(ControlWord(kSlotShutter) & kAutomaticBit, 0u);
    VARIANT_BOOL available = VARIANT_TRUE;
    ASSERT_EQ(seconds->Available(&available), S_OK);
    EXPECT_EQ(available, VARIANT_FALSE);
    rig->Bus().ClearLog();
    ASSERT_EQ(automatic->SetSwitch(VARIANT_TRUE), S_OK);
    EXPECT_EQ(Writes(), 0u) << "already automatic: nothing written";
    ASSERT_EQ(automatic->SetSwitch(VARIANT_FALSE), S_OK);
    EXPECT_EQ(ControlWord(kSlotShutter) & kAutomaticBit, 0u);
    ASSERT_EQ(seconds->Available(&available), S_OK);
    EXPECT_EQ(available, VARIANT_TRUE);
}

TEST_F(CameraItems, TheCamerasOwnParametersOfAutomaticExposure) {
    // Only this profile yields the "Auto Reference" element and a second "Auto" element, which
    // belongs to the limit.
    Open(OwnProfile());
    auto exposure = Exposure();
    auto reference = InterfaceOf<IVCDRangeProperty>(exposure.Get(), u"Auto Reference", IID_IVCDRangeProperty);
    auto limitSeconds = InterfaceOf<IVCDAbsoluteValueProperty>(exposure.Get(), u"Auto Max Value",
                                                               IID_IVCDAbsoluteValueProperty);
    ASSERT_TRUE(reference && limitSeconds);
    // The second "Auto" element: a lookup by name finds the first, so go by position.
    ComPtr<IVCDPropertyElements> elements;
    ASSERT_EQ(exposure->Elements(elements.Out()), S_OK);
    ComPtr<IVCDPropertyElement> limitAutoElement;
    // Following the layout order Value, Auto, Auto Reference, Auto Max Value, Auto, index 5 is the
    // limit's own Auto element.
    ASSERT_EQ(elements->Item(5, limitAutoElement.Out()), S_OK);
    ComPtr<IVCDPropertyInterface> first;
    ASSERT_EQ(limitAutoElement->Item(1, first.Out()), S_OK);
    // As gives null if the first interface is not a switch, which the next assertion catches.
    auto limitAuto = first.As<IVCDSwitchProperty>(IID_IVCDSwitchProperty);
    ASSERT_TRUE(limitAuto);

    ASSERT_EQ(reference->SetValue(180), S_OK);
    // The reference goes into the low 12 bits of the auto-exposure slot's control word; its
    // maximum, 255, is the profile's own.
    EXPECT_EQ(ControlWord(kSlotAutoExposure) & 0xFFF, 180u);
    LONG maximum = 0;
    ASSERT_EQ(reference->Max(&maximum), S_OK);
    EXPECT_EQ(maximum, 255);

    ASSERT_EQ(limitAuto->SetSwitch(VARIANT_TRUE), S_OK);
    EXPECT_NE(ControlWord(kSlotExposureAutoMax) & kAutomaticBit, 0u);
    VARIANT_BOOL on = VARIANT_FALSE, available = VARIANT_TRUE;
    ASSERT_EQ(limitAuto->Switch(&on), S_OK);
    EXPECT_EQ(on, VARIANT_TRUE);
    ASSERT_EQ(limitSeconds->Available(&available), S_OK);
    EXPECT_EQ(available, VARIANT_FALSE) << "the limit is chosen by the camera now";
    ASSERT_EQ(limitAuto->SetSwitch(VARIANT_FALSE), S_OK);
    ASSERT_EQ(limitSeconds->Available(&available), S_OK);
    EXPECT_EQ(available, VARIANT_TRUE);
}

TEST_F(CameraItems, NumbersTheCameraCannotTakeAreRefusedBeforeTheBus) {
    Open("color-f7");
    auto decibels =
        InterfaceOf<IVCDAbsoluteValueProperty>(Gain().Get(), u"Value", IID_IVCDAbsoluteValueProperty);
    auto seconds =
        InterfaceOf<IVCDAbsoluteValueProperty>(Exposure().Get(), u"Value", IID_IVCDAbsoluteValueProperty);
    ASSERT_TRUE(decibels && seconds);
    // The values are NaN, infinity, and magnitudes far beyond float range. Both interfaces must
    // refuse each one with E_INVALIDARG.
    const double refused[] = {std::nan(""), std::numeric_limits<double>::infinity(), -1e300, 1e300};
    for (double value : refused) {
        EXPECT_EQ(decibels->SetValue(value), E_INVALIDARG) << value;
        EXPECT_EQ(seconds->SetValue(value), E_INVALIDARG) << value;
    }
    // The bus log was cleared in Open, so zero writes shows that every refusal happened before any
    // request was sent.
    EXPECT_EQ(Writes(), 0u);
}

TEST_F(CameraItems, SaveThenLoadPutsTheSettingsBackOnTheCamera) {
    Open("color-f7");
    auto exposure = Exposure();
    auto gain = Gain();
    auto decibels =
        InterfaceOf<IVCDAbsoluteValueProperty>(gain.Get(), u"Value", IID_IVCDAbsoluteValueProperty);
    auto seconds =
        InterfaceOf<IVCDAbsoluteValueProperty>(exposure.Get(), u"Value", IID_IVCDAbsoluteValueProperty);
    auto limitSeconds = InterfaceOf<IVCDAbsoluteValueProperty>(exposure.Get(), u"Auto Max Value",
                                                               IID_IVCDAbsoluteValueProperty);
    auto gainAuto = InterfaceOf<IVCDSwitchProperty>(gain.Get(), u"Auto", IID_IVCDSwitchProperty);
    auto exposureAuto = InterfaceOf<IVCDSwitchProperty>(exposure.Get(), u"Auto", IID_IVCDSwitchProperty);
    // These three values are the settings expected back after the later load.
    ASSERT_EQ(decibels->SetValue(12.5), S_OK);
    ASSERT_EQ(seconds->SetValue(0.02), S_OK);
    ASSERT_EQ(limitSeconds->SetValue(0.3), S_OK);
    Text savedGain, savedExposure;
    ASSERT_EQ(gain->Save(savedGain.Out()), S_OK);
    ASSERT_EQ(exposure->Save(savedExposure.Out()), S_OK);
    // The saved text of the gain item carries the decibel value as a value attribute.
    EXPECT_NE(savedGain.Value().find(u"value=\"12.5\""), std::u16string::npos);

    // The camera moves on: automatic modes, other values.
    ASSERT_EQ(decibels->SetValue(3.0), S_OK);
    ASSERT_EQ(seconds->SetValue(0.1), S_OK);
    ASSERT_EQ(limitSeconds->SetValue(0.9), S_OK);
    ASSERT_EQ(gainAuto->SetSwitch(VARIANT_TRUE), S_OK);
    // Both automatic switches are now on, so the load must switch them off before the saved values
    // can apply.
    ASSERT_EQ(exposureAuto->SetSwitch(VARIANT_TRUE), S_OK);

    // Loading switches to manual first, so the manual values saved take hold.
    ASSERT_EQ(gain->Load(savedGain.text), S_OK);
    ASSERT_EQ(exposure->Load(savedExposure.text), S_OK);
    EXPECT_EQ(ControlWord(kSlotGain) & kAutomaticBit, 0u);
    EXPECT_EQ(ControlWord(kSlotShutter) & kAutomaticBit, 0u);
    EXPECT_FLOAT_EQ(AbsoluteValue(kSlotGain), 12.5f);
    EXPECT_EQ(AbsoluteValue(kSlotShutter), 0.02f);
    EXPECT_EQ(AbsoluteValue(kSlotExposureAutoMax), 0.3f) << "the automatic limit survives the load";

    // A text of another item changes nothing.
    EXPECT_EQ(exposure->Load(savedGain.text), E_INVALIDARG);
    // The refused load leaves the shutter at the value restored earlier.
    EXPECT_EQ(AbsoluteValue(kSlotShutter), 0.02f);
}

// A filter that answers like the driver only as far as it is told: the driver record, the seconds
// record (without automatic capability unless told), and the gain record when told. Reads of the
// two records fail with `recordFailure` once it is set. It offers no standard interfaces.
class ScriptedFilter final : public ComObject<IKsPropertySet> {
public:
    // Only the first four bytes of the driver record are written; the rest of the caller's
    // 144-byte buffer is left as it was. A value of 0 identifies this driver.
    ULONG driverRecordFirstField = 0;
    // These capabilities are copied into both the seconds record and the gain record; setting
    // kCapabilityAutomatic makes their automatic switches usable.
    ULONG recordCapabilities = 0;
    bool gain = false;
    // Once this holds a failure code, reads of the two control records return it; the driver
    // record is still answered.
    HRESULT recordFailure = S_OK;
    // Counts queries for the standard camera-control and video-amp interfaces, which FindFace
    // always refuses.
    int standardCalls = 0;

    // Every Set fails, so nothing the plug-in writes can succeed through this filter.
    HRESULT Set(REFGUID, DWORD, void*, DWORD, void*, DWORD) override { return E_FAIL; }
    HRESULT Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD bytes, DWORD* returned) override {
        // The driver record is answered only when the buffer holds at least 144 bytes, and 144 is
        // reported back as the size returned.
        if (set == PROPSETID_ORVEX_DESCRIPTOR && id == kDescriptorDriver && bytes >= 144) {
            std::memcpy(data, &driverRecordFirstField, sizeof(driverRecordFirstField));
            *returned = 144;
            return S_OK;
        }
        // The seconds record reads 0.01 s, with a maximum of 1.0 s and the in-use flag set.
        if (set == PROPSETID_ORVEX_CONTROL && id == kControlShutterSeconds &&
            bytes >= sizeof(AbsExposureRecord)) {
            if (FAILED(recordFailure))
                return recordFailure;
            AbsExposureRecord record{};
            record.Value = 0.01f;
            record.Maximum = 1.0f;
            record.Flags = kAbsoluteFlagInUse;
            record.Capabilities = recordCapabilities;
            std::memcpy(data, &record, sizeof(record));
            *returned = sizeof(record);
            return S_OK;
        }
        // The gain record exists only when gain is set; its maximum is 3400 hundredths, with the
        // manual flag set.
        if (gain && set == PROPSETID_ORVEX_CONTROL && id == kControlGainHundredthsDb &&
            bytes >= sizeof(ControlRecord)) {
            if (FAILED(recordFailure))
                return recordFailure;
            ControlRecord record{};
            record.Maximum = 3400;
            record.Flags = kControlFlagManual;
            record.Capabilities = recordCapabilities;
            std::memcpy(data, &record, sizeof(record));
            *returned = sizeof(record);
            return S_OK;
        }
        return E_PROP_ID_UNSUPPORTED;
    }
    // Support is reported for exactly the records Get answers, as both readable and writable;
    // everything else is E_PROP_ID_UNSUPPORTED.
    HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support) override {
        const bool known = (set == PROPSETID_ORVEX_DESCRIPTOR && id == kDescriptorDriver) ||
                           (set == PROPSETID_ORVEX_CONTROL && id == kControlShutterSeconds) ||
                           (gain && set == PROPSETID_ORVEX_CONTROL && id == kControlGainHundredthsDb);
        *support = known ? KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET : 0;
        return known ? S_OK : E_PROP_ID_UNSUPPORTED;
    }

private:
    void* FindFace(REFIID iid) override {
        if (iid == IID_IAMCameraControl || iid == IID_IAMVideoProcAmp) {
            ++standardCalls;
        }
        return iid == IID_IUnknown || iid == IID_IKsPropertySet ? static_cast<IKsPropertySet*>(this)
                                                                : nullptr;
    }
};

TEST_F(CameraItems, AnAutomaticSwitchWithNothingBehindItCallsNothing) {
    auto scripted = ComPtr<ScriptedFilter>::Attach(new ScriptedFilter);
    OpenOver(scripted.Get());
    auto exposure = Exposure();
    ASSERT_TRUE(exposure);
    // Without the standard interfaces there is no Range on the value; the switch exists, but
    // recordCapabilities is 0.
    EXPECT_EQ(Layout(exposure.Get()), "Value[AbsoluteValue] Auto[Switch]");
    auto automatic = InterfaceOf<IVCDSwitchProperty>(exposure.Get(), u"Auto", IID_IVCDSwitchProperty);
    auto seconds =
        InterfaceOf<IVCDAbsoluteValueProperty>(exposure.Get(), u"Value", IID_IVCDAbsoluteValueProperty);
    VARIANT_BOOL on = VARIANT_FALSE;
    // Because the record lacks the automatic capability, both reading and setting the switch
    // answer E_NOINTERFACE.
    EXPECT_EQ(automatic->Switch(&on), E_NOINTERFACE);
    EXPECT_EQ(automatic->SetSwitch(VARIANT_TRUE), E_NOINTERFACE);
    VARIANT_BOOL available = VARIANT_FALSE;
    ASSERT_EQ(seconds->Available(&available), S_OK);
    EXPECT_EQ(available, VARIANT_TRUE) << "a switch that cannot be read leaves the value usable";
    exposure.Reset();
    // The item and the device are released before the device is opened again over the same filter.
    device = {};

    // A device whose driver record does not start with 0 is not this driver's: no items.
    scripted->driverRecordFirstField = 1;
    device = host->OpenDevice(scripted.Get());
    EXPECT_EQ(device.callbackResults, (std::vector<bool>{false, false}));
}

// Whether a value may be changed depends on its automatic switch; a switch that cannot be read
// answers its failure rather than guessing.
TEST_F(CameraItems, AnAutomaticSwitchThatCannotBeReadAnswersItsFailure) {
    auto scripted = ComPtr<ScriptedFilter>::Attach(new ScriptedFilter);
    // The automatic capability makes the switch readable, and gain = true also gets the Gain item
    // built.
    scripted->recordCapabilities = kCapabilityAutomatic;
    scripted->gain = true;
    OpenOver(scripted.Get());
    auto exposure = Exposure();
    auto gain = Gain();
    ASSERT_TRUE(exposure && gain);
    for (IVCDPropertyItem* item : {exposure.Get(), gain.Get()}) {
        auto value = InterfaceOf<IVCDAbsoluteValueProperty>(item, u"Value", IID_IVCDAbsoluteValueProperty);
        ASSERT_TRUE(value);
        // The failure is reset for each item, so each one first answers normally.
        scripted->recordFailure = S_OK;
        VARIANT_BOOL available = VARIANT_FALSE;
        ASSERT_EQ(value->Available(&available), S_OK);
        EXPECT_EQ(available, VARIANT_TRUE) << "manual";
        scripted->recordFailure = E_FAIL;
        // The value 7 is a marker: it shows whether Available writes its output when the read
        // fails.
        available = 7;
        EXPECT_EQ(value->Available(&available), E_FAIL);
        EXPECT_EQ(available, 7) << "unwritten";
    }
}

} // namespace
} // namespace plugin_test
