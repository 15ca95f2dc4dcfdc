// Saving items as text and loading such texts back.
#include <limits>

#include "platform/com/guid_text.h"
#include "platform/com/task_memory.h"
#include "tests/tarnbase/test_item.h"

namespace tarnbase::testing {
namespace {

using namespace Mirolib;
using namespace zeldcam::ids;

class ItemText : public TestItemEnvironment {
protected:
    // Save checks the item's HRESULT against expected, because S_FALSE also returns text, and
    // returns whatever the Bstr holds.
    std::u16string Save(IVCDPropertyItem* item, HRESULT expected = S_OK) {
        Bstr text;
        EXPECT_EQ(item->Save(text.Out()), expected);
        return text.Text();
    }
    HRESULT Load(IVCDPropertyItem* item, const std::u16string& text) {
        // Load hands the item its own Bstr copy of the text, the way a client would pass it.
        Bstr copy(text.c_str());
        return item->Load(copy.Get());
    }
};

constexpr InterfaceDescriptor kGainValue[] = {{FakeItemData::kRange, nullptr, kRangeKind},
                                              {FakeItemData::kAbs, nullptr, kAbsoluteValueKind}};
constexpr InterfaceDescriptor kGainAuto[] = {{FakeItemData::kSwitch, nullptr, kSwitchKind}};
constexpr ElementDescriptor kGainElements[] = {{VCDID_ValueElement, u"Value", kGainValue, 2, {}, 0},
                                               {VCDID_AutoElement, u"Auto", kGainAuto, 1, {}, 0}};
// Laid out as the plug-in's Gain item, over the fake camera.
constexpr ItemDescriptor kGainLike{nullptr, 2, VCDID_Gain, u"Gain", CreateFakeData, kGainElements, 2, {}};

TEST_F(ItemText, SavesTheGainExampleExactly) {
    auto item = BuildTestItem(kGainLike);
    data->absValue = 12.5;
    // Value has two interfaces but writes a single itf line, holding the absolute value. Each line
    // is indented by tabs to its depth, and each ends with a newline.
    EXPECT_EQ(Save(item.Get()),
              u"\t<item guid=\"{669781B6-4DBC-4858-AE70-FAF15F136010}\" name=\"Gain\">\n"
              u"\t\t<element guid=\"{AE39A51E-0401-418C-BDE0-D945339E1598}\" name=\"Value\">\n"
              u"\t\t\t<itf guid=\"{B49CBABF-076B-444A-98B0-017AD9DD9FC5}\" value=\"12.5\" />\n"
              u"\t\t</element>\n"
              u"\t\t<element guid=\"{234F1F49-BF8C-4A5B-A0FA-29E6595B0BF9}\" name=\"Auto\">\n"
              u"\t\t\t<itf guid=\"{D913BD38-E14C-40BC-A5A8-75BD30DF9F15}\" value=\"0\" />\n"
              u"\t\t</element>\n"
              u"\t</item>\n");

    // Under automatic control the value is not saved, only the switch.
    data->autoOn = true;
    EXPECT_EQ(Save(item.Get()),
              u"\t<item guid=\"{669781B6-4DBC-4858-AE70-FAF15F136010}\" name=\"Gain\">\n"
              u"\t\t<element guid=\"{234F1F49-BF8C-4A5B-A0FA-29E6595B0BF9}\" name=\"Auto\">\n"
              u"\t\t\t<itf guid=\"{D913BD38-E14C-40BC-A5A8-75BD30DF9F15}\" value=\"1\" />\n"
              u"\t\t</element>\n"
              u"\t</item>\n");

    // A value that has no text form (not finite) is skipped, not written as garbage.
    data->autoOn = false;
    data->absValue = std::numeric_limits<double>::infinity();
    // With infinity the whole Value element is missing from the text, not just its value
    // attribute.
    EXPECT_EQ(Save(item.Get()).find(u"name=\"Value\""), std::u16string::npos);
}

TEST_F(ItemText, AnItemDataFaultCostsOnlyItsElement) {
    auto item = BuildTestItem(kGainLike);
    const std::u16string saved = Save(item.Get());
    data->absRaises = true;
    // Save: the "Value" element is left out, "Auto" still written, and the answer says so.
    const std::u16string partial = Save(item.Get(), S_FALSE);
    EXPECT_EQ(partial.find(u"name=\"Value\""), std::u16string::npos);
    EXPECT_NE(partial.find(u"name=\"Auto\""), std::u16string::npos);
    // Load: the faulty value is skipped, the switch after it still applied.
    data->autoOn = true;
    // The text is the one saved before the fault, with Auto at 0. Load still answers S_OK while
    // skipping the faulty value, unlike Save's S_FALSE.
    EXPECT_EQ(Load(item.Get(), saved), S_OK);
    EXPECT_FALSE(data->autoOn);
}

TEST_F(ItemText, SaveThenLoadRestoresEveryKind) {
    auto item = BuildTestItem();
    data->absValue = 1.0 / 30.0;
    data->hex = -1234567890123LL;
    data->value = 3; // not saved: the Value element saves its AbsoluteValue interface
    const std::u16string saved = Save(item.Get());
    EXPECT_EQ(saved.find(u"name=\"Push\""), std::u16string::npos) << "a button has no value to save";
    // 1/30 is written with 17 significant digits and a three-digit exponent. That is enough for a
    // double to read back exactly, which the equality checks below depend on.
    EXPECT_NE(saved.find(u"value=\"3.3333333333333333e-002\""), std::u16string::npos);

    const struct {
        double absValue;
        LONGLONG hex;
        bool autoOn;
        LONG value;
    } original{data->absValue, data->hex, data->autoOn, data->value};
    data->absValue = 7;
    data->hex = 0;
    data->autoOn = true;
    data->value = 0;
    ASSERT_EQ(Load(item.Get(), saved), S_OK);
    EXPECT_EQ(data->absValue, original.absValue);
    EXPECT_EQ(data->hex, original.hex);
    EXPECT_EQ(data->autoOn, original.autoOn);
    EXPECT_EQ(data->value, original.value); // the Mode element carries the range value
    // Saving again after the load gives the same text, so loading changed no order and no
    // formatting.
    EXPECT_EQ(Save(item.Get()), saved);
}

TEST_F(ItemText, LoadSwitchesModeBeforeSettingTheValue) {
    auto item = BuildTestItem(kGainLike);
    data->absValue = 12.5;
    const std::u16string saved = Save(item.Get()); // manual, 12.5
    data->autoOn = true;                           // the camera is in automatic mode now
    data->absValue = 3;
    data->calls.clear();
    ASSERT_EQ(Load(item.Get(), saved), S_OK);
    // In the text, Value comes before Auto. Load still applies the switch first and the absolute
    // value second, so the value is set after manual control is back.
    EXPECT_EQ(data->calls, (std::vector<std::string>{"switch off", "abs"}));
    EXPECT_FALSE(data->autoOn);
    EXPECT_EQ(data->absValue, 12.5);
    EXPECT_EQ(Save(item.Get()), saved); // the text itself keeps the element order
}

TEST_F(ItemText, LoadRejectsWhatIsNotThisItemAndChangesNothing) {
    auto item = BuildTestItem();
    const std::u16string valueRow = u"<element guid=\"" + GuidToText(VCDID_ValueElement) +
                                    u"\"><itf guid=\"" + GuidToText(IID_IVCDRangeProperty) +
                                    u"\" value=\"9\" /></element>";
    // Each of these texts must fail with E_INVALIDARG. They are an item with another identifier,
    // one with no identifier or an unreadable one, an unclosed item, a cut-off tag, and texts with
    // no element at all, the empty text included.
    const std::u16string rejected[] = {
        u"<item guid=\"" + GuidToText(VCDID_Gain) + u"\">" + valueRow + u"</item>", // another item
        u"<item>" + valueRow + u"</item>",                                          // no identifier
        u"<item guid=\"garbage\">" + valueRow + u"</item>",                         // reads as null
        u"<item guid=\"" + GuidToText(kTestItemId) + u"\">" + valueRow,             // not closed
        u"<item guid=",
        u"<!-- only a comment -->",
        u"<?xml version=\"1.0\"?>",
        u"",
    };
    for (const auto& text : rejected) {
        EXPECT_EQ(Load(item.Get(), text), E_INVALIDARG) << std::string(text.begin(), text.end());
    }
    // The check after all rejections shows that no fake-data call was made by any of them.
    EXPECT_TRUE(data->calls.empty());
    EXPECT_EQ(item->Load(nullptr), E_POINTER);
}

TEST_F(ItemText, LoadSkipsWhatItDoesNotKnow) {
    auto item = BuildTestItem();
    const std::u16string value = GuidToText(VCDID_ValueElement);
    const std::u16string range = GuidToText(IID_IVCDRangeProperty);
    const struct {
        std::u16string body; // inside a top-level element
        std::vector<std::string> calls;
    } cases[] = {
        // Another top-level name: no identifier check, its elements apply.
        {u"<element guid=\"" + value + u"\"><itf guid=\"" + range + u"\" value=\"9\" /></element>",
         {"value 9"}},
        // An unreadable interface identifier means the element's first interface.
        {u"<element guid=\"" + value + u"\"><itf guid=\"?\" value=\"8\" /></element>", {"value 8"}},
        // Unknown element, unknown interface, missing attributes, rejected values.
        {u"<element guid=\"" + GuidToText(kTestItemId) + u"\"><itf guid=\"\" value=\"1\" /></element>", {}},
        {u"<element guid=\"" + value + u"\"><itf guid=\"" + GuidToText(IID_IVCDHexPropertyInterface) +
             u"\" value=\"1\" /></element>",
         {}},
        {u"<element name=\"Value\"><itf guid=\"" + range + u"\" value=\"1\" /></element>", {}},
        {u"<element guid=\"" + value + u"\"><itf guid=\"" + range + u"\" /></element>", {}},
        {u"<element guid=\"" + value + u"\"><itf guid=\"" + range + u"\" value=\"x\" /></element>", {}},
        {u"<element guid=\"" + value + u"\"><itf guid=\"" + range + u"\" value=\"99999999999\" /></element>",
         {}},
        {u"<element guid=\"" + value + u"\"><itf guid=\"" + range + u"\" value=\" 12abc\" /></element>",
         {"value 12"}},
        {u"<other/><element guid=\"" + value + u"\"><itf guid=\"" + range + u"\" value=\"-3\" /></element>",
         {"value -3"}},
    };
    for (const auto& c : cases) {
        data->calls.clear();
        // An unknown piece is skipped without failing the load, so every case answers S_OK and
        // only the calls show what was applied.
        EXPECT_EQ(Load(item.Get(), u"<settings>" + c.body + u"</settings>"), S_OK);
        EXPECT_EQ(data->calls, c.calls) << std::string(c.body.begin(), c.body.end());
    }
}

TEST_F(ItemText, SwitchTextSetsOnOnlyForOne) {
    auto item = BuildTestItem();
    auto serializer =
        FirstInterface(item.Get(), u"Auto").As<IVCDPropertySerializer>(IID_IVCDPropertySerializer);
    ASSERT_TRUE(serializer);
    const struct {
        const char16_t* text;
        HRESULT answer;
        bool on;
    } cases[] = {{u"1", S_OK, true},
                 {u"0", S_OK, false},
                 {u" 1", S_OK, true},
                 {u"x", E_FAIL, true},
                 {u"2", S_OK, false}};
    // The cases run in order on one switch. The failed "x" leaves it on from " 1", and then "2"
    // answers S_OK yet turns it off, because only a one turns it on.
    data->autoOn = true;
    for (const auto& c : cases) {
        EXPECT_EQ(serializer->FromText(c.text), c.answer);
        EXPECT_EQ(data->autoOn, c.on);
    }
    EXPECT_EQ(serializer->FromText(nullptr), E_POINTER);
    EXPECT_EQ(serializer->ToText(nullptr), E_POINTER);
    auto hex = FirstInterface(item.Get(), u"Bits").As<IVCDPropertySerializer>(IID_IVCDPropertySerializer);
    LPOLESTR text = nullptr;
    // ToText allocates the text as task memory, which the caller frees with CoTaskMemFree.
    ASSERT_EQ(hex->ToText(&text), S_OK);
    EXPECT_EQ(std::u16string(text), u"255");
    CoTaskMemFree(text);
}

} // namespace
} // namespace tarnbase::testing
