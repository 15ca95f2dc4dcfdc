// The property sets the driver declares before it knows the camera.
#include <gtest/gtest.h>

#include <vector>

#include "driver_src/controls/static_property_sets.h"
#include "include/zeldcam/identifiers.h"

namespace {

using namespace zeldcam::ids;

// Kinds of support, compared against which of an item's get and set handlers are present. kNone is
// an item declared with neither handler.
enum Support { kNone, kGet, kSet, kGetSet };

// Consecutive items of one set sharing support and sizes, as the table groups them.
struct ItemGroup {
    const GUID* set;
    std::vector<ULONG> ids;
    Support support;
    // Expected minimum property size, matched to the item's MinProperty.
    ULONG minProperty;
    // Expected minimum data size. Zero means the table sets no minimum.
    ULONG minData;
};

// Groups are listed in declaration order across all sets. Flattened, they must match the driver's
// items one for one in exactly this sequence, so reordering an entry here or in the driver fails
// the test.
const ItemGroup kGroups[] = {
    {&PROPSETID_VIDCAP_VIDEOPROCAMP, {0, 4, 2, 3, 9, 5, 7, 8}, kNone, 40, 40},
    {&PROPSETID_VIDCAP_CAMERACONTROL, {6, 3, 4, 5}, kNone, 40, 40},
    {&PROPSETID_ORVEX_CONTROL, {0, 1}, kGetSet, 48, 48},
    {&PROPSETID_ORVEX_CONTROL, {101, 102, 106, 107, 108}, kNone, 48, 48},
    {&PROPSETID_ORVEX_CONTROL, {109}, kGetSet, 48, 48},
    {&PROPSETID_ORVEX_CONTROL, {113, 116}, kNone, 48, 48},
    {&PROPSETID_ORVEX_CONTROL, {0x100008, 0x100009}, kGetSet, 48, 48},
    {&PROPSETID_ORVEX_CONTROL, {200}, kNone, 56, 56},
    {&PROPSETID_ORVEX_CONTROL, {115, 213, 118, 119}, kNone, 48, 48},
    {&PROPSETID_ORVEX_CONTROL, {121}, kSet, 192, 192},
    {&PROPSETID_ORVEX_CONTROL, {122}, kNone, 40, 40},
    {&PROPSETID_ORVEX_CONTROL, {123}, kNone, 56, 56},
    {&PROPSETID_ORVEX_CONTROL, {124}, kNone, 48, 48},
    {&PROPSETID_ORVEX_CONTROL, {125}, kNone, 88, 88},
    {&PROPSETID_ORVEX_CONTROL, {238}, kNone, 56, 56},
    {&PROPSETID_ORVEX_CONTROL, {211, 212, 206}, kNone, 48, 48},
    {&PROPSETID_ORVEX_CONTROL, {246}, kNone, 56, 56},
    {&PROPSETID_ORVEX_CONTROL, {202, 241}, kNone, 48, 48},
    {&PROPSETID_VIDCAP_VIDEOCONTROL, {0}, kGet, 32, 32},
    {&PROPSETID_VIDCAP_VIDEOCONTROL, {3}, kGetSet, 32, 32},
    {&PROPSETID_VIDCAP_VIDEOCONTROL, {2}, kGet, 40, 0},
    {&PROPSETID_ORVEX_INFO, {100, 101, 103}, kGet, 288, 288},
    {&PROPSETID_ORVEX_INFO, {102}, kGet, 296, 296},
    {&PROPSETID_VIDCAP_DROPPEDFRAMES, {0}, kGet, 48, 48},
    {&PROPSETID_ORVEX_DESCRIPTOR, {1}, kGet, 424, 424},
    {&PROPSETID_ORVEX_DESCRIPTOR, {0}, kGet, 144, 144},
    {&PROPSETID_ORVEX_DEBUG, {0}, kSet, 4, 4},
    {&PROPSETID_ORVEX_DEBUG, {1}, kGetSet, 4, 4},
    {&PROPSETID_ORVEX_DEBUG, {2}, kGet, 4, 4},
    {&PROPSETID_ORVEX_DEBUG, {3, 4}, kGetSet, 0, 0},
    {&PROPSETID_ORVEX_FRAMERATE, {0}, kGet, 0, 0},
    {&PROPSETID_ORVEX_IMAGEPROC, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 32, 36}, kGetSet, 48, 48},
    {&PROPSETID_ORVEX_IMAGEPROC, {37}, kGetSet, 0, 0},
    {&PROPSETID_ORVEX_IMAGEPROC, {38, 39}, kSet, 4, 4},
};

struct ExpectedItem {
    const GUID* set;
    ULONG id;
    Support support;
    ULONG minProperty;
    ULONG minData;
};

// Expands each group into one entry per id, keeping the group's set, support and sizes.
std::vector<ExpectedItem> ExpectedItems() {
    std::vector<ExpectedItem> items;
    for (const ItemGroup& group : kGroups)
        for (ULONG id : group.ids)
            items.push_back({group.set, id, group.support, group.minProperty, group.minData});
    return items;
}

TEST(StaticPropertySets, TenSetsWithEveryItemInOrderWithItsSupportAndSizes) {
    std::vector<ExpectedItem> expected = ExpectedItems();
    size_t next = 0;
    for (const KSPROPERTY_SET& set : kStaticPropertySets) {
        EXPECT_EQ(set.FastIoCount, 0u);
        EXPECT_EQ(set.FastIoTable, nullptr);
        // next runs across set boundaries, so it indexes the flattened list as a whole rather than
        // restarting for each set.
        for (ULONG i = 0; i < set.PropertiesCount; ++i, ++next) {
            // This stops indexing past the expected list when the driver declares extra items.
            ASSERT_LT(next, expected.size()) << "more items than the table lists";
            const ExpectedItem& want = expected[next];
            const KSPROPERTY_ITEM& item = set.PropertyItem[i];
            SCOPED_TRACE(::testing::Message() << "item " << next << ", id " << want.id);
            EXPECT_EQ(*set.Set, *want.set);
            EXPECT_EQ(item.PropertyId, want.id);
            EXPECT_EQ(bool(item.GetSupported), want.support == kGet || want.support == kGetSet);
            EXPECT_EQ(bool(item.SetSupported), want.support == kSet || want.support == kGetSet);
            EXPECT_EQ(item.MinProperty, want.minProperty);
            EXPECT_EQ(item.MinData, want.minData);
            EXPECT_EQ(item.RelationsCount, 0u);
            EXPECT_EQ(item.SupportHandler, nullptr);
            EXPECT_EQ(item.SerializedSize, 0u);
            const bool standard =
                *want.set == PROPSETID_VIDCAP_VIDEOPROCAMP || *want.set == PROPSETID_VIDCAP_CAMERACONTROL;
            // Only the items of the two standard sets carry a values block with range and default.
            // Every other item has none.
            EXPECT_EQ(item.Values != nullptr, standard);
        }
    }
    // Equality also catches expected items that the driver never declared.
    EXPECT_EQ(next, expected.size());
}

// The range and default of the standard items before discovery puts the camera's in.
TEST(StaticPropertySets, StandardItemsCarryAStepOneRangeAndAFlaggedDefault) {
    // The range and default each standard item declares on its own.
    struct Case {
        const GUID* set;
        ULONG id;
        LONG minimum, maximum, defaultValue;
    } cases[] = {
        {&PROPSETID_VIDCAP_VIDEOPROCAMP, KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, 0, 15, 255},
        {&PROPSETID_VIDCAP_VIDEOPROCAMP, KSPROPERTY_VIDEOPROCAMP_SHARPNESS, 0, 255, 64},
        {&PROPSETID_VIDCAP_VIDEOPROCAMP, KSPROPERTY_VIDEOPROCAMP_HUE, 96, 160, 128},
        {&PROPSETID_VIDCAP_VIDEOPROCAMP, KSPROPERTY_VIDEOPROCAMP_SATURATION, 0, 199, 25},
        {&PROPSETID_VIDCAP_VIDEOPROCAMP, KSPROPERTY_VIDEOPROCAMP_GAIN, 0, 255, 0},
        {&PROPSETID_VIDCAP_VIDEOPROCAMP, KSPROPERTY_VIDEOPROCAMP_GAMMA, 32, 224, 160},
        {&PROPSETID_VIDCAP_VIDEOPROCAMP, KSPROPERTY_VIDEOPROCAMP_WHITEBALANCE, 0, 5, 0},
        {&PROPSETID_VIDCAP_VIDEOPROCAMP, KSPROPERTY_VIDEOPROCAMP_BACKLIGHT_COMPENSATION, 0, 6, 1},
        {&PROPSETID_VIDCAP_CAMERACONTROL, KSPROPERTY_CAMERACONTROL_FOCUS, 0, 3456, 1600},
        {&PROPSETID_VIDCAP_CAMERACONTROL, KSPROPERTY_CAMERACONTROL_ZOOM, 64, 1855, 640},
        {&PROPSETID_VIDCAP_CAMERACONTROL, KSPROPERTY_CAMERACONTROL_EXPOSURE, 0, 511, 511},
        {&PROPSETID_VIDCAP_CAMERACONTROL, KSPROPERTY_CAMERACONTROL_IRIS, 0, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "id " << c.id);
        const KSPROPERTY_ITEM* item = nullptr;
        // Search every set for the item with this set and id. If there were duplicates, the last
        // match would be the one checked.
        for (const KSPROPERTY_SET& set : kStaticPropertySets)
            for (ULONG i = 0; i < set.PropertiesCount; ++i)
                if (*set.Set == *c.set && set.PropertyItem[i].PropertyId == c.id)
                    item = &set.PropertyItem[i];
        ASSERT_NE(item, nullptr);
        // The values block is a VT_I4 type with exactly two member lists. The first is one stepped
        // range with delta 1, the second a single LONG flagged as the default.
        const auto* values = static_cast<const KSPROPERTY_VALUES*>(item->Values);
        EXPECT_EQ(values->PropTypeSet.Set, KSPROPTYPESETID_General);
        EXPECT_EQ(values->PropTypeSet.Id, VT_I4);
        ASSERT_EQ(values->MembersListCount, 2u);

        const KSPROPERTY_MEMBERSLIST& ranges = values->MembersList[0];
        EXPECT_EQ(ranges.MembersHeader.MembersFlags, KSPROPERTY_MEMBER_STEPPEDRANGES);
        EXPECT_EQ(ranges.MembersHeader.MembersSize, sizeof(KSPROPERTY_STEPPING_LONG));
        EXPECT_EQ(ranges.MembersHeader.MembersCount, 1u);
        const auto* stepping = static_cast<const KSPROPERTY_STEPPING_LONG*>(ranges.Members);
        EXPECT_EQ(stepping->SteppingDelta, 1u);
        EXPECT_EQ(stepping->Bounds.SignedMinimum, c.minimum);
        EXPECT_EQ(stepping->Bounds.SignedMaximum, c.maximum);

        const KSPROPERTY_MEMBERSLIST& defaults = values->MembersList[1];
        EXPECT_EQ(defaults.MembersHeader.MembersFlags, KSPROPERTY_MEMBER_VALUES);
        EXPECT_EQ(defaults.MembersHeader.MembersSize, sizeof(LONG));
        EXPECT_EQ(defaults.MembersHeader.MembersCount, 1u);
        EXPECT_EQ(defaults.MembersHeader.Flags, KSPROPERTY_MEMBER_FLAG_DEFAULT);
        EXPECT_EQ(*static_cast<const LONG*>(defaults.Members), c.defaultValue);
    }
}

} // namespace
