// Load fed arbitrary text: it must answer, never crash, leak or hang, and leave the item usable.
#include <chrono>
#include <random>

#include "include/zeldcam/xml_nesting.h"
#include "platform/com/guid_text.h"
#include "tests/tarnbase/test_item.h"

namespace tarnbase::testing {
namespace {

using namespace Mirolib;

// Feeds an item's Load with random text and with mutated copies of its own saved text for up to
// two seconds, and accepts only S_OK or E_INVALIDARG as answers. Afterwards it requires that the
// saved text still loads and saves back unchanged. Pieces supplies the fragments that mutations
// splice in, Mutate edits a copy of the seed, and RandomText builds text from nothing. A second
// test checks that very deep nesting is refused, and pins how XmlNestsWithin counts depth.
class LoadFuzz : public TestItemEnvironment {};

// Pieces a mutation splices in: markup, identifiers the item knows, numbers at the edges.
std::vector<std::u16string> Pieces() {
    return {u"<",
            u">",
            u"/>",
            u"</element>",
            u"<element guid=\"",
            u"<itf guid=\"",
            u"\" value=\"",
            u"\"",
            u"<!--",
            u"-->",
            u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
            u"&amp;",
            u"&#x20AC;",
            u"&#",
            u"<![CDATA[",
            u"]]>",
            u"\xFEFF",
            u"\xD800",
            u"\xEF\xBB",
            u"1e999",
            u"-2147483649",
            u"nan",
            GuidToText(zeldcam::ids::VCDID_ValueElement),
            GuidToText(zeldcam::ids::VCDID_AutoElement),
            GuidToText(IID_IVCDRangeProperty),
            GuidToText(IID_IVCDSwitchProperty),
            GuidToText(kTestItemId)};
}

// Applies 1 to 8 edits, each at a position from 0 to the current size: insert a piece, erase up to
// 15 characters (erase stops at the end, so at == size removes nothing), overwrite one character
// with any 16-bit value, or insert one character below 128. For example, on "ab" with at = 2 the
// overwrite case does nothing, because at is not below the size.
std::u16string Mutate(std::u16string text, std::mt19937& random, const std::vector<std::u16string>& pieces) {
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int e = 0; e < edits; ++e) {
        const size_t at = text.empty() ? 0 : random() % (text.size() + 1);
        switch (random() % 4) {
        case 0:
            text.insert(at, pieces[random() % pieces.size()]);
            break;
        case 1:
            text.erase(at, random() % 16);
            break;
        case 2:
            if (at < text.size()) {
                text[at] = static_cast<char16_t>(random());
            }
            break;
        default:
            text.insert(at, 1, static_cast<char16_t>(random() % 128));
            break;
        }
    }
    return text;
}

// Length is 0 to 255; about one character in three takes any 16-bit value from the draw, and the
// rest fall in 1..127.
std::u16string RandomText(std::mt19937& random) {
    std::u16string text(random() % 256, u' ');
    for (auto& c : text) {
        c = static_cast<char16_t>(random() % 3 == 0 ? random() : 1 + random() % 127);
    }
    return text;
}

TEST_F(LoadFuzz, ArbitraryTextNeverBreaksTheItem) {
    auto item = BuildTestItem();
    Bstr saved;
    ASSERT_EQ(item->Save(saved.Out()), S_OK);
    const std::u16string seed = saved.Text();
    const auto pieces = Pieces();
    // A fixed seed gives the same input sequence on every run, so a failing input can be
    // reproduced; only the number of runs depends on the clock.
    std::mt19937 random(4);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int runs = 0;
    while (std::chrono::steady_clock::now() < deadline && runs < 200000) {
        // Runs 0, 4, 8 and so on use fresh random text, and the rest mutate the item's saved text,
        // so most inputs stay close to valid markup.
        const std::u16string text = runs % 4 == 0 ? RandomText(random) : Mutate(seed, random, pieces);
        Bstr input(text.c_str());
        const HRESULT hr = item->Load(input.Get());
        // The assertion stops at the first other result and prints it in hex.
        ASSERT_TRUE(hr == S_OK || hr == E_INVALIDARG) << std::hex << hr;
        ++runs;
    }
    RecordProperty("loads", runs);
    // At least 101 loads must finish before the two-second deadline.
    EXPECT_GT(runs, 100);
    // Still whole: the saved text loads and saves as before.
    data->autoOn = false;
    // Loading the original text must succeed, and saving it again must reproduce the seed exactly,
    // so state left behind by any of the fuzz inputs would show up here.
    ASSERT_EQ(item->Load(saved.Get()), S_OK);
    Bstr again;
    EXPECT_EQ(item->Save(again.Out()), S_OK);
    EXPECT_EQ(again.Text(), seed);
}

// Nesting no saved text has is refused before the parser, which recurses once a level, goes deep.
TEST_F(LoadFuzz, DeepNestingIsRefusedWithoutParsing) {
    auto item = BuildTestItem();
    std::u16string deep;
    for (int i = 0; i < 200000; ++i)
        deep += u"<a>";
    Bstr input(deep.c_str());
    EXPECT_EQ(item->Load(input.Get()), E_INVALIDARG);

    const struct {
        const char* text;
        bool within; // of 3 levels
    } cases[] = {
        {"<items><item><e/></item></items>", true},
        {"<?xml version=\"1.0\"?><!-- <a><a><a><a> --><a><b><c></c></b></a>", true},
        {"<a><b><c><d></d></c></b></a>", false},
        {"<a></a><b></b><c><d><e/></d></c>", true},
        {"<a><b><c><d", true}, // unterminated: the parser's to refuse
    };
    // From these cases: comments and the XML declaration add no depth, closed siblings do not add
    // up, and the unterminated last tag is not counted. In the third case, <d> is the fourth
    // level, so a limit of 3 gives false.
    for (const auto& c : cases)
        EXPECT_EQ(zeldcam::XmlNestsWithin(c.text, 3), c.within) << c.text;
}

} // namespace
} // namespace tarnbase::testing
