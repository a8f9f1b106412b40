// Intrusive lists, block pools and pooled nodes.
#include <cstdint>
#include <vector>

#include "core/list.h"
#include "core/mem.h"
#include "engine_test.h"

namespace {

// The node is the first member, so a ListNode pointer taken from a list can be cast back to its
// Item. With a single pair of links, an item can be in one list at a time.
struct Item {
    ListNode node;
    int value;
};

// Walks the list from head to tail and returns the values in that order, so a test can compare the
// order with a plain vector.
std::vector<int> Values(ListHeader* list) {
    std::vector<int> values;
    LIST_FOREACH(node, list) {
        values.push_back(reinterpret_cast<Item*>(node)->value);
    }
    return values;
}

// Holds an empty list and five unlinked items whose values equal their indexes. The tests link
// these items, then check the order with Values and the links with List_Verify. The items belong
// to the fixture, so unlinking one frees nothing.
class ListTest : public EngineTest {
protected:
    ListHeader list;
    Item items[5];
    void SetUp() override {
        EngineTest::SetUp();
        List_Init(&list);
        for (int i = 0; i < 5; i++) {
            items[i] = Item{{nullptr, nullptr}, i};
        }
    }
};

}  // namespace

TEST_F(ListTest, EmptyListOperations) {
    EXPECT_EQ(List_Count(&list), 0);
    EXPECT_EQ(List_RemHead(&list), nullptr);
    // The header doubles as the two end nodes of the list. When empty, head points to the zero
    // node and tailPred back to the header node, while the zero word itself stays null.
    EXPECT_EQ(list.head, List_ZeroNode(&list));
    EXPECT_EQ(list.zero, nullptr);
    EXPECT_EQ(list.tailPred, List_HeaderNode(&list));
    EXPECT_EQ(List_Verify(&list), nullptr);
}

TEST_F(ListTest, InsertAfterHeaderMakesHeadAndTail) {
    // Inserting behind the header node of an empty list has to update both ends: the single node
    // becomes head and tail.
    List_InsertAfter(&items[0].node, List_HeaderNode(&list));
    EXPECT_EQ(list.head, &items[0].node);
    EXPECT_EQ(list.tailPred, &items[0].node);
    EXPECT_EQ(List_Count(&list), 1);
    EXPECT_EQ(List_Verify(&list), nullptr);
}

TEST_F(ListTest, AddRemoveAndOrder) {
    List_AddTail(&items[1].node, &list);
    List_AddTail(&items[2].node, &list);
    List_AddHead(&items[0].node, &list);
    // The order grows from 0, 1, 2 to 0, 1, 3, 2 with this insertion and to 0, 1, 3, 2, 4 with the
    // next.
    List_InsertBefore(&items[3].node, &items[2].node);
    List_InsertAfter(&items[4].node, &items[2].node);
    EXPECT_EQ(Values(&list), (std::vector<int>{0, 1, 3, 2, 4}));
    // The header is found from a node alone, tried here from the last and the first node.
    EXPECT_EQ(List_GetHeader(&items[4].node), &list);
    EXPECT_EQ(List_GetHeader(&items[0].node), &list);
    EXPECT_EQ(List_Remove(&items[3].node), &items[3].node);
    // A removed node has both links cleared, so it cannot lead back into the list.
    EXPECT_EQ(items[3].node.ptNext, nullptr);
    EXPECT_EQ(items[3].node.ptPrev, nullptr);
    ListNode* head = List_RemHead(&list);
    EXPECT_EQ(head, &items[0].node);
    EXPECT_EQ(head->ptNext, nullptr);
    EXPECT_EQ(Values(&list), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(List_Verify(&list), nullptr);
}

TEST_F(ListTest, AppendAndPrependMoveWholeLists) {
    ListHeader other;
    List_Init(&other);
    List_AddTail(&items[0].node, &list);
    List_AddTail(&items[1].node, &other);
    List_AddTail(&items[2].node, &other);
    // The first argument is the source. Its nodes move to the end of the second list in their
    // order, and the source is left empty.
    List_AppendList(&other, &list);
    EXPECT_EQ(Values(&list), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(List_IsEmpty(&other));
    List_AppendList(&other, &list);  // empty source: nothing happens
    EXPECT_EQ(Values(&list), (std::vector<int>{0, 1, 2}));
    List_AddTail(&items[3].node, &other);
    List_AddTail(&items[4].node, &other);
    // The moved nodes keep their order in front: 3, 4 and then the old content.
    List_PrependList(&other, &list);
    EXPECT_EQ(Values(&list), (std::vector<int>{3, 4, 0, 1, 2}));
    EXPECT_EQ(List_Verify(&list), nullptr);
    EXPECT_EQ(List_Verify(&other), nullptr);
    // Into an empty destination.
    List_PrependList(&list, &other);
    EXPECT_EQ(Values(&other), (std::vector<int>{3, 4, 0, 1, 2}));
    EXPECT_EQ(List_Verify(&other), nullptr);
}

TEST_F(ListTest, VerifyReportsEachBreakage) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*corrupt)(ListHeader* list, Item* items);
        const char* message;
    };
    // Each case breaks one link or header word of a three-node list. The two "prev" cases damage
    // the middle node, so the head and tail checks still pass and the walk itself has to find the
    // fault.
    const Case cases[] = {
        {"zero word set", [](ListHeader* l, Item*) { l->zero = reinterpret_cast<ListNode*>(l); },
         "List_Verify: Badly initialized list - NULL/non-NULL in wrong places in the header"},
        {"null head", [](ListHeader* l, Item*) { l->head = nullptr; },
         "List_Verify: Badly initialized list - NULL/non-NULL in wrong places in the header"},
        {"head's prev", [](ListHeader* l, Item* it) { it[0].node.ptPrev = &it[1].node; },
         "List_Verify: List is disconnected from head."},
        {"tail's next", [](ListHeader* l, Item* it) { it[2].node.ptNext = &it[0].node; },
         "List_Verify: List is disconnected from tail."},
        {"null prev", [](ListHeader* l, Item* it) { it[1].node.ptPrev = nullptr; },
         "List_Verify: Node has a NULL ptPrev somewhere."},
        {"wrong prev", [](ListHeader* l, Item* it) { it[1].node.ptPrev = &it[2].node; },
         "List_Verify: List is broken."},
    };
    EXPECT_STREQ(List_Verify(nullptr), "List_Verify: NULL List");
    for (const Case& c : cases) {
        // Every case gets a fresh list, because the damage from the one before would hide the
        // next.
        ListHeader l;
        Item it[3] = {};
        List_Init(&l);
        for (Item& item : it) {
            List_AddTail(&item.node, &l);
        }
        // The list must verify before it is damaged, or the message could stem from the set-up.
        ASSERT_EQ(List_Verify(&l), nullptr);
        c.corrupt(&l, it);
        const char* message = List_Verify(&l);
        ASSERT_NE(message, nullptr) << c.what;
        EXPECT_STREQ(message, c.message) << c.what;
    }
}

TEST_F(ListTest, VerifyDetectsListRunningIntoAnotherTail) {
    ListHeader other;
    List_Init(&other);
    Item stray{};
    List_AddTail(&stray.node, &other);
    List_AddTail(&items[0].node, &list);
    List_AddTail(&items[1].node, &list);
    // The head's successor belongs to the other list, so the forward walk
    // ends at the other list's zero word while the tail still looks sound.
    items[0].node.ptNext = &stray.node;
    // The back link is set as well, so the crossing into the other list looks consistent from both
    // sides.
    stray.node.ptPrev = &items[0].node;
    EXPECT_STREQ(List_Verify(&list), "List_Verify: List has a NULL pointer or is connected to another lists tail.");
}

TEST_F(ListTest, PoolElementSizeAndAlignment) {
    BlockPool pool;
    // The arguments after the pool are alignment, element size, initial count and growth step.
    Pool_Init(&pool, 1, 2, 4, 4);
    // Free elements hold a pointer, so the smallest element is one pointer wide.
    EXPECT_EQ(pool.elementSize, sizeof(void*));
    EXPECT_EQ(pool.alignment, sizeof(void*));
    void* a = Pool_Alloc(&pool);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % sizeof(void*), 0u);
    Pool_Init(&pool, 16, 20, 0, 1);
    // 20 bytes are rounded up to the next multiple of the alignment of 16, which is 32.
    EXPECT_EQ(pool.elementSize, 32u);
    Pool_Release(&pool);
}

TEST_F(ListTest, PoolGrowsByStepAndHandsOutHighestAddressFirst) {
    BlockPool pool;
    // With an initial count of 0 no storage exists until the first allocation, which then adds a
    // whole step of 8 elements.
    Pool_Init(&pool, 8, 16, 0, 8);
    EXPECT_EQ(pool.capacity, 0);
    char* first = static_cast<char*>(Pool_Alloc(&pool));
    EXPECT_EQ(pool.capacity, 8);
    EXPECT_EQ(pool.count, 1);
    char* second = static_cast<char*>(Pool_Alloc(&pool));
    EXPECT_EQ(first - second, 16);
    // The first element handed out is the last of the block, index 7 at offset 112; the second
    // lies 16 bytes below it.
    EXPECT_EQ(first, static_cast<char*>(pool.blocks->data) + 7 * 16);
    EXPECT_EQ(Pool_FreeCount(&pool), 6);
    Pool_Free(&pool, first);
    EXPECT_EQ(Pool_Alloc(&pool), first);  // last freed, first reused
    // Two elements are in use, so seven more make nine. That exceeds the first block of 8 and
    // forces a second one.
    for (int i = 0; i < 7; i++) {
        Pool_Alloc(&pool);
    }
    EXPECT_EQ(pool.capacity, 16);
    int live = Mem_GetLiveCount();
    Pool_Release(&pool);
    EXPECT_EQ(Mem_GetLiveCount(), live - 4);  // two blocks: records and data
    EXPECT_EQ(pool.count, 0);
}

TEST_F(ListTest, FixedPoolRunningDryIsFatalNamingThePool) {
    BlockPool pool;
    // Two elements and a growth step of 0: the third allocation cannot be met.
    Pool_Init(&pool, 8, 8, 2, 0);
    Pool_SetName(&pool, "Sprockets");
    Pool_Alloc(&pool);
    Pool_Alloc(&pool);
    EXPECT_FATAL(Pool_Alloc(&pool), "Pool 'Sprockets' is full");
    Pool_Release(&pool);
}

TEST_F(ListTest, PooledNodes) {
    BlockPool pool;
    Pool_Init(&pool, 8, sizeof(PoolNode), 4, 4);
    int value = 7;
    PoolNode* a = PoolNode_Alloc(&pool, &list, &value);
    PoolNode* b = PoolNode_Alloc(&pool, &list, &value);
    // Without a pool and a list the node is allocated on its own and stays unlinked. It is freed
    // with a null pool too, matching how it was made.
    PoolNode* loose = PoolNode_Alloc(nullptr, nullptr, &value);
    EXPECT_EQ(List_Count(&list), 2);
    EXPECT_EQ(loose->node.ptNext, nullptr);
    PoolNode_Free(loose, nullptr);  // not listed: freed without unlinking

    ListHeader other;
    List_Init(&other);
    // The nodes change lists and lose their data pointers on the way.
    PoolNode_MoveAll(&list, &other);
    EXPECT_EQ(List_Count(&other), 2);
    EXPECT_EQ(a->data, nullptr);
    EXPECT_EQ(b->data, nullptr);

    // Takes the node out of the list it is in and puts it into the given one with new data, so
    // each list ends up with one node.
    PoolNode_Relink(a, &list, &value);
    EXPECT_EQ(List_Count(&list), 1);
    EXPECT_EQ(List_Count(&other), 1);
    EXPECT_EQ(a->data, &value);

    PoolNode* slot = b;
    // Takes the address of the pointer so that it can be set to null, which makes a second call on
    // the same slot harmless.
    PoolNode_FreeRef(&slot, &pool);
    EXPECT_EQ(slot, nullptr);
    EXPECT_TRUE(List_IsEmpty(&other));
    PoolNode_FreeRef(&slot, &pool);  // empty slot: nothing
    PoolNode_ClearData(a);
    EXPECT_EQ(a->data, nullptr);
    PoolNode_Free(a, &pool);
    // A count of 0 shows that both pooled nodes went back to the pool.
    EXPECT_EQ(pool.count, 0);
    Pool_Release(&pool);
}
