// The two tables whose slot numbers other binaries rely on: the item data contract (called by
// the interface objects) and the module representation's operations after the interface.
// A pointer to a virtual member holds 1 + the byte offset of its slot in the table.
#include <gtest/gtest.h>

#include <cstring>

#include "core/tarnbase/item_data.h"
#include "core/tarnbase/module_rep.h"

namespace tarnbase::testing {
namespace {

using VCDAdapterHelper::CVCDItemDataBase;

template <class Member> size_t SlotOf(Member member) {
    static_assert(sizeof(member) == 2 * sizeof(uintptr_t), "a pointer to member of this ABI");
    uintptr_t words[2];
    std::memcpy(words, &member, sizeof(words));
    EXPECT_EQ(words[0] % sizeof(void*), 1u) << "not a virtual operation";
    return (words[0] - 1) / sizeof(void*);
}

TEST(SlotLayout, ItemDataOperationsSitWhereTheContractPutsThem) {
    EXPECT_EQ(SlotOf(&CVCDItemDataBase::QueryInterface), 0u);
    EXPECT_EQ(SlotOf(&CVCDItemDataBase::Release), 2u);
    EXPECT_EQ(SlotOf(&CVCDItemDataBase::DeleteThis), 3u);
    EXPECT_EQ(SlotOf(&CVCDItemDataBase::IsAvailable), 4u);
    EXPECT_EQ(SlotOf(&CVCDItemDataBase::Update), 5u);
    EXPECT_EQ(SlotOf(&CVCDItemDataBase::IsEnabled), 6u);
    EXPECT_EQ(SlotOf(&CVCDItemDataBase::GetSwitch), 8u);
    EXPECT_EQ(SlotOf(&CVCDItemDataBase::GetRange), 10u);
    EXPECT_EQ(SlotOf(&CVCDItemDataBase::GetAbsRange), 13u);
    EXPECT_EQ(SlotOf(&CVCDItemDataBase::GetUnit), 16u);
    EXPECT_EQ(SlotOf(&CVCDItemDataBase::Push), 17u);
    EXPECT_EQ(SlotOf(&CVCDItemDataBase::GetHexExtra), 19u);
    EXPECT_EQ(SlotOf(&CVCDItemDataBase::HasCustomText), 22u);
    EXPECT_EQ(SlotOf(&CVCDItemDataBase::FromText), 24u);
}

TEST(SlotLayout, ModuleOperationsFollowTheInterfacesLastSlot) {
    EXPECT_EQ(SlotOf(&Mirolib::IDShowModuleRep::VisitObjects), 13u);
    EXPECT_EQ(SlotOf(&CDShowModuleRep_leaf::LocalLookup), 14u);
    EXPECT_EQ(SlotOf(&CDShowModuleRep_leaf::LocalList), 15u);
    EXPECT_EQ(SlotOf(&CDShowModuleRep_leaf::HasFactory), 16u);
}

} // namespace
} // namespace tarnbase::testing
