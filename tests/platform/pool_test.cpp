// Pool accounting and fault injection: a fault is scoped to the thread that arms it or to one tag,
// so that the bus's and the cameras' threads, which allocate too, never take a test's fault.
#include <gtest/gtest.h>

#include <thread>

#include "platform/kernel/kernel.h"

namespace {

constexpr ULONG kTag = PoolTag("Test");
constexpr ULONG kOtherTag = PoolTag("Othr");

// Allocates one byte of `tag` and frees it at once; true when the allocation succeeded.
bool Allocates(ULONG tag) {
    PVOID block = ExAllocatePoolWithTag(NonPagedPool, 1, tag);
    if (block)
        ExFreePoolWithTag(block, tag);
    return block != nullptr;
}

bool AllocatesOnAnotherThread(ULONG tag) {
    bool allocated = false;
    std::thread([&] { allocated = Allocates(tag); }).join();
    return allocated;
}

class Pool : public ::testing::Test {
protected:
    void TearDown() override { pool::ClearAllocationFaults(); }
};

TEST_F(Pool, CountsBlocksAndBytesPerTag) {
    PVOID a = ExAllocatePoolWithTag(NonPagedPool, 10, kTag);
    PVOID b = ExAllocatePoolWithTag(PagedPool, 20, kTag);
    EXPECT_EQ(pool::Outstanding(kTag).blocks, 2u);
    EXPECT_EQ(pool::Outstanding(kTag).bytes, 30u);
    ExFreePoolWithTag(a, kTag);
    ExFreePoolWithTag(b, kTag);
    EXPECT_EQ(pool::Outstanding(kTag).blocks, 0u);
}

TEST_F(Pool, AThreadsFaultCountsAndFailsOnlyThatThreadsAllocations) {
    pool::FailNthAllocation(2);
    EXPECT_TRUE(AllocatesOnAnotherThread(kTag));
    EXPECT_TRUE(AllocatesOnAnotherThread(kTag));
    EXPECT_TRUE(Allocates(kOtherTag));
    EXPECT_FALSE(Allocates(kTag)) << "the second allocation of this thread, whatever its tag";
    EXPECT_TRUE(Allocates(kTag)) << "a fault fails once";
}

TEST_F(Pool, ATagsFaultCountsAndFailsOnlyThatTagOnAnyThread) {
    pool::FailNthAllocationWithTag(kTag, 2);
    EXPECT_TRUE(Allocates(kOtherTag));
    EXPECT_TRUE(Allocates(kTag));
    EXPECT_TRUE(Allocates(kOtherTag));
    EXPECT_FALSE(AllocatesOnAnotherThread(kTag));
    EXPECT_TRUE(Allocates(kTag));
}

TEST_F(Pool, ClearingRemovesEveryPendingFault) {
    pool::FailNthAllocation(1);
    pool::FailNthAllocationWithTag(kOtherTag, 1);
    pool::ClearAllocationFaults();
    EXPECT_TRUE(Allocates(kTag));
    EXPECT_TRUE(AllocatesOnAnotherThread(kOtherTag));
    pool::FailNthAllocation(1);
    pool::FailNthAllocation(0);
    EXPECT_TRUE(Allocates(kTag)) << "0 switches the thread's fault off";
}

TEST(PoolDeath, FreeWithTheWrongTagIsABugCheck) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    PVOID block = ExAllocatePoolWithTag(NonPagedPool, 4, PoolTag("Good"));
    EXPECT_DEATH(ExFreePoolWithTag(block, PoolTag("Evil")), "BAD_POOL_CALLER");
    ExFreePoolWithTag(block, PoolTag("Good"));
}

} // namespace
