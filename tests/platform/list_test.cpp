// Lists threaded through their records, their interlocked forms and lookaside lists, alone and
// under concurrent use.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "platform/kernel/kernel.h"

namespace {

// A record with its list link embedded in it, so inserting a Node allocates nothing.
// CONTAINING_RECORD(entry, &Node::link) steps back from the link to the Node that holds it.
struct Node {
    int value;
    LIST_ENTRY link;
};

// Follows Flink from the head's first entry until it arrives back at the head, so values come out
// in order from head to tail. An empty list, whose head points to itself, yields an empty vector.
std::vector<int> Values(const LIST_ENTRY* head) {
    std::vector<int> values;
    for (const LIST_ENTRY* entry = head->Flink; entry != head; entry = entry->Flink)
        values.push_back(CONTAINING_RECORD(entry, &Node::link)->value);
    return values;
}

TEST(List, InsertsAtBothEndsAndRemovesFromBothEnds) {
    LIST_ENTRY head;
    InitializeListHead(&head);
    EXPECT_TRUE(IsListEmpty(&head));
    // The links are value-initialized here and get their Flink and Blink only when each node is
    // inserted.
    Node nodes[4] = {{0, {}}, {1, {}}, {2, {}}, {3, {}}};
    InsertTailList(&head, &nodes[1].link);
    InsertTailList(&head, &nodes[2].link);
    // Node 0 is inserted third but at the head, so it comes before 1 and 2. Once node 3 joins the
    // tail, the order reads 0, 1, 2, 3.
    InsertHeadList(&head, &nodes[0].link);
    InsertTailList(&head, &nodes[3].link);
    EXPECT_EQ(Values(&head), (std::vector<int>{0, 1, 2, 3}));

    EXPECT_EQ(CONTAINING_RECORD(RemoveHeadList(&head), &Node::link), &nodes[0]);
    EXPECT_EQ(CONTAINING_RECORD(RemoveTailList(&head), &Node::link), &nodes[3]);
    // RemoveEntryList answers whether the list is empty after the removal. Removing 2 leaves node
    // 1, hence false; removing 1 then leaves only the head, hence true.
    EXPECT_FALSE(RemoveEntryList(&nodes[2].link));
    EXPECT_TRUE(RemoveEntryList(&nodes[1].link)) << "the last entry leaves the list empty";
    EXPECT_TRUE(IsListEmpty(&head));
}

TEST(ListDeath, ACorruptEntryIsABugCheck) {
    // The threadsafe style runs the death statement in a freshly started copy of the test binary
    // rather than in a fork of this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    LIST_ENTRY head;
    InitializeListHead(&head);
    Node node{0, {}};
    InsertTailList(&head, &node.link);
    // The entry's Flink now loops back to itself, so its links no longer agree with its
    // neighbours'. The test expects the removal to end the process with that bug check's name in
    // the output.
    node.link.Flink = &node.link; // overwritten by a stray write
    EXPECT_DEATH(RemoveEntryList(&node.link), "KERNEL_SECURITY_CHECK_FAILURE");
}

TEST(InterlockedList, InsertsReturnThePreviousFirstEntryAndRemoveReturnsNullWhenEmpty) {
    LIST_ENTRY head;
    InitializeListHead(&head);
    KSPIN_LOCK lock;
    KeInitializeSpinLock(&lock);
    Node a{1, {}}, b{2, {}};
    // An interlocked insert answers the entry that was first before it, or null when the list was
    // empty. Inserting a into the empty list gives null; inserting b at the head then gives a.
    EXPECT_EQ(ExInterlockedInsertTailList(&head, &a.link, &lock), nullptr);
    EXPECT_EQ(ExInterlockedInsertHeadList(&head, &b.link, &lock), &a.link);
    // Removals from the head give b and then a. A third removal on the empty list gives null,
    // never the head itself.
    EXPECT_EQ(ExInterlockedRemoveHeadList(&head, &lock), &b.link);
    EXPECT_EQ(ExInterlockedRemoveHeadList(&head, &lock), &a.link);
    EXPECT_EQ(ExInterlockedRemoveHeadList(&head, &lock), nullptr);
    // After all these calls the thread must be back at PASSIVE_LEVEL, so none of them may leave
    // the IRQL raised.
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
}

// Producers insert at both ends while consumers drain the head: every entry leaves exactly once.
TEST(InterlockedList, ConcurrentProducersAndConsumersLoseNothing) {
    // Three producers of 2000 nodes each give 6000 nodes. Node t*2000+i gets the value t*2000+i,
    // so every value is distinct.
    constexpr int kThreads = 3, kPerThread = 2000;
    LIST_ENTRY head;
    InitializeListHead(&head);
    KSPIN_LOCK lock;
    KeInitializeSpinLock(&lock);
    // The vector is sized once and never grows, so each link keeps its address for as long as it
    // sits in the list.
    std::vector<Node> nodes(kThreads * kPerThread);
    // Consumer t writes only taken[t], so these vectors need no lock. They are read only after
    // every thread has been joined.
    std::vector<std::vector<int>> taken(kThreads);
    std::atomic<int> producersDone{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Producer t fills only its own slice of nodes. Even i go to the head and odd i to the
        // tail, so both insert paths run against the consumers at once.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                Node& node = nodes[size_t(t * kPerThread + i)];
                node.value = t * kPerThread + i;
                if (i % 2)
                    ExInterlockedInsertTailList(&head, &node.link, &lock);
                else
                    ExInterlockedInsertHeadList(&head, &node.link, &lock);
            }
            // Each producer adds one when it has inserted all its nodes, so consumers know the
            // producers are finished once the count reaches kThreads.
            ++producersDone;
        });
        threads.emplace_back([&, t] {
            for (;;) {
                // The flag is read before the removal is tried. If all producers had finished
                // before an empty removal, no entry can arrive later. Reading the flag after the
                // removal could miss an entry inserted in between, and the consumer would quit too
                // early.
                bool finished = producersDone == kThreads;
                PLIST_ENTRY entry = ExInterlockedRemoveHeadList(&head, &lock);
                if (entry)
                    taken[size_t(t)].push_back(CONTAINING_RECORD(entry, &Node::link)->value);
                else if (finished)
                    return;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // The multiset keeps duplicates. A size of 6000 shows no entry was lost, and the set built
    // from it having 6000 members too shows no value was taken twice.
    std::multiset<int> all;
    for (const auto& values : taken)
        all.insert(values.begin(), values.end());
    ASSERT_EQ(all.size(), nodes.size());
    EXPECT_EQ(std::set<int>(all.begin(), all.end()).size(), nodes.size());
}

// Every lookaside block in this file uses this tag, so pool::Outstanding(kLookasideTag) counts
// exactly their blocks.
constexpr ULONG kLookasideTag = PoolTag("LkTs");

TEST(Lookaside, CachesUpToItsDepthAndReturnsTheRestToPool) {
    NPAGED_LOOKASIDE_LIST list;
    // No custom allocate or free routine, flags 0, 24-byte blocks and a depth of 2, so at most two
    // freed blocks are kept cached.
    ExInitializeNPagedLookasideList(&list, nullptr, nullptr, 0, 24, kLookasideTag, 2);
    PVOID blocks[4];
    for (PVOID& block : blocks)
        block = ExAllocateFromNPagedLookasideList(&list);
    // The cache starts empty, so all four blocks come from pool.
    EXPECT_EQ(pool::Outstanding(kLookasideTag).blocks, 4u);
    for (PVOID block : blocks)
        ExFreeToNPagedLookasideList(&list, block);
    // With a depth of 2, blocks[0] and blocks[1] are cached and blocks[2] and blocks[3] go back to
    // pool. That leaves 4 - 2 = 2 blocks outstanding.
    EXPECT_EQ(pool::Outstanding(kLookasideTag).blocks, 2u) << "two cached, two back in pool";

    // A snapshot of the pool's allocation count, to show the next lookaside allocation is served
    // from the cache.
    const size_t allocations = pool::AllocationCount();
    PVOID reused = ExAllocateFromNPagedLookasideList(&list);
    // The cache is last in, first out. blocks[0] was cached first and blocks[1] second, so
    // blocks[1] comes back first.
    EXPECT_EQ(reused, blocks[1]) << "the last block cached is the first reused";
    EXPECT_EQ(pool::AllocationCount(), allocations) << "a cached block is not a pool allocation";
    ExFreeToNPagedLookasideList(&list, reused);

    // Deleting the list hands its cached blocks back to pool, bringing the tag to zero.
    ExDeleteNPagedLookasideList(&list);
    EXPECT_EQ(pool::Outstanding(kLookasideTag).blocks, 0u);
}

TEST(Lookaside, ReportsAnEmptyPoolAndUsesTheDriversAllocator) {
    // Static so the captureless lambdas can count without capturing anything. Reset here because a
    // static keeps its value across repeated runs of the test.
    static std::atomic<int> allocated, freed;
    allocated = 0;
    freed = 0;
    auto allocate = [](POOL_TYPE type, size_t bytes, ULONG tag) {
        ++allocated;
        return ExAllocatePoolWithTag(type, bytes, tag);
    };
    auto free = [](PVOID block) {
        ++freed;
        // Frees with kLookasideTag, the same tag the list was initialized with.
        ExFreePoolWithTag(block, kLookasideTag);
    };
    NPAGED_LOOKASIDE_LIST list;
    ExInitializeNPagedLookasideList(&list, allocate, free, 0, 40, kLookasideTag, 1);
    // Fails the first pool allocation with this tag. The cache is empty, so the first lookaside
    // allocation calls `allocate`, which counts one call and then gets null back from the pool.
    pool::FailNthAllocationWithTag(kLookasideTag, 1);
    EXPECT_EQ(ExAllocateFromNPagedLookasideList(&list), nullptr);
    PVOID a = ExAllocateFromNPagedLookasideList(&list);
    PVOID b = ExAllocateFromNPagedLookasideList(&list);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // With a depth of 1, a is cached and b goes through `free`. Deleting the list frees a through
    // `free` too. That makes 2 frees against 3 allocate calls: the failed call, a and b.
    ExFreeToNPagedLookasideList(&list, a);
    ExFreeToNPagedLookasideList(&list, b);
    ExDeleteNPagedLookasideList(&list);
    EXPECT_EQ(allocated, 3);
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(pool::Outstanding(kLookasideTag).blocks, 0u);
}

TEST(Lookaside, ConcurrentUseAtDispatchLevelKeepsBlocksApart) {
    NPAGED_LOOKASIDE_LIST list;
    // 8-byte blocks, so each block holds exactly one uint64_t thread id.
    ExInitializeNPagedLookasideList(&list, nullptr, nullptr, 0, sizeof(uint64_t), kLookasideTag, 3);
    std::atomic<bool> overlap{false};
    std::vector<std::thread> threads;
    for (uint64_t t = 1; t <= 4; ++t) {
        threads.emplace_back([&, t] {
            KIRQL oldIrql;
            // Every allocation and free below runs at DISPATCH_LEVEL on four threads at once.
            KeRaiseIrql(DISPATCH_LEVEL, &oldIrql);
            for (int i = 0; i < 2000; ++i) {
                auto* block = static_cast<uint64_t*>(ExAllocateFromNPagedLookasideList(&list));
                *block = t;
                std::this_thread::yield();
                if (*block != t)
                    overlap = true; // another thread holds the same block
                ExFreeToNPagedLookasideList(&list, block);
            }
            // The thread restores the IRQL it had before it ends.
            KeLowerIrql(oldIrql);
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(overlap);
    ExDeleteNPagedLookasideList(&list);
    EXPECT_EQ(pool::Outstanding(kLookasideTag).blocks, 0u);
}

} // namespace
