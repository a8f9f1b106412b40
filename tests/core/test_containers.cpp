// Pointer arrays, indexed pools and string buffers.
#include <cstring>
#include <string>
#include <vector>

#include "core/indexedpool.h"
#include "core/mem.h"
#include "core/ptrarray.h"
#include "core/strbuf.h"
#include "engine_test.h"

namespace {

// Drives the three containers through their calls and compares contents, capacities and positions
// with worked-out results. Items and Text copy a container's contents into standard types, so that
// a whole state can be compared at once. Many tests take the live allocation count first and
// expect it again at the end, so every container must be destroyed or released before that last
// check. CompareInts serves the sorts of both the pointer array and the indexed pool.
std::vector<void*> Items(const PtrArray* array) {
    return std::vector<void*>(array->items, array->items + array->count);
}

TEST_F(EngineTest, PtrArrayGrowsInSteps) {
    const int live0 = Mem_GetLiveCount();
    // Four slots, a grow step of four, ordered. The fifth item takes the capacity from 4 to 8.
    PtrArray* array = PtrArray_Create(4, 4, 1);
    int items[5];
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(PtrArray_Add(array, &items[i]), i);
    }
    EXPECT_EQ(array->capacity, 4);
    EXPECT_EQ(PtrArray_Add(array, &items[4]), 4);
    EXPECT_EQ(array->capacity, 8);
    int index = -1;
    EXPECT_EQ(PtrArray_Find(array, &items[3], &index), 1);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(PtrArray_Find(array, nullptr, &index), 0);
    PtrArray_Destroy(array);
    PtrArray_Destroy(nullptr);
    EXPECT_EQ(Mem_GetLiveCount(), live0);
}

// Ordered removal closes the gap by moving the later items down: a b c becomes b c. Unordered
// removal puts the last item into the gap instead, giving c b.
TEST_F(EngineTest, PtrArrayRemoveOrderedAndUnordered) {
    int a, b, c;
    struct Case {
        int ordered;
        std::vector<void*> expected;
    } cases[] = {{1, {&b, &c}}, {0, {&c, &b}}};
    for (const Case& k : cases) {
        PtrArray* array = PtrArray_Create(0, 2, k.ordered);
        PtrArray_Add(array, &a);
        PtrArray_Add(array, &b);
        PtrArray_Add(array, &c);
        PtrArray_Remove(array, &a);
        EXPECT_EQ(Items(array), k.expected) << k.ordered;
        PtrArray_Remove(array, &a);  // absent: nothing
        EXPECT_EQ(array->count, 2);
        PtrArray_Destroy(array);
    }
}

TEST_F(EngineTest, PtrArrayInsertSetAndCallerStorage) {
    const int live0 = Mem_GetLiveCount();
    void* storage[2];
    PtrArray array;
    PtrArray_Init(&array, 2, 2, storage, 1, 1);
    int a, b, x;
    PtrArray_Add(&array, &a);
    PtrArray_Add(&array, &b);
    EXPECT_EQ(PtrArray_Insert(&array, array.count - 1, &x), 1);  // grows into owned storage
    EXPECT_EQ(Items(&array), (std::vector<void*>{&a, &x, &b}));
    EXPECT_EQ(array.notOwned, 0);
    EXPECT_NE(array.items, storage);
    // Set is bounded by the capacity, not the count. Growing by 2 made room for four, so index 3
    // is accepted while the count stays 3, and index 4 is fatal.
    PtrArray_Set(&array, 3, &a);
    EXPECT_EQ(array.count, 3);
    EXPECT_FATAL(PtrArray_Set(&array, 4, &a), "PtrArray_Set: index 4");
    EXPECT_FATAL(PtrArray_Insert(&array, 9, &a), "PtrArray_Insert: index 9");
    // Frees the block that the insert allocated; the array record itself is a local.
    PtrArray_Release(&array);
    EXPECT_EQ(Mem_GetLiveCount(), live0);
}

// The sorts hand over the addresses of two slots, each holding a pointer to an int, hence the
// double dereference. Comparing instead of subtracting cannot overflow.
int CompareInts(const void* a, const void* b) {
    int x = **static_cast<int* const*>(a), y = **static_cast<int* const*>(b);
    return (x > y) - (x < y);
}

TEST_F(EngineTest, PtrArraySortAndRange) {
    int v[5] = {5, 1, 4, 2, 3};
    PtrArray* array = PtrArray_Create(2, 0, 1);  // grow step 0 still grows
    for (int& i : v) {
        PtrArray_Add(array, &i);
    }
    // The count comes before the first position: two items from position 3 are 2 and 3, already in
    // order, so nothing moves.
    PtrArray_SortRange(array, 2, 3, CompareInts);
    EXPECT_EQ(Items(array), (std::vector<void*>{&v[0], &v[1], &v[2], &v[3], &v[4]}));
    // Ten items from position 1 are cut to four: 1 4 2 3 becomes 1 2 3 4, and the 5 stays in
    // front.
    PtrArray_SortRange(array, 10, 1, CompareInts);  // cut to the items
    EXPECT_EQ(Items(array), (std::vector<void*>{&v[0], &v[1], &v[3], &v[4], &v[2]}));
    PtrArray_Sort(array, CompareInts);
    EXPECT_EQ(Items(array), (std::vector<void*>{&v[1], &v[3], &v[4], &v[2], &v[0]}));
    PtrArray_Destroy(array);
}

TEST_F(EngineTest, IndexedPoolUnorderedFreeMovesLast) {
    const int live0 = Mem_GetLiveCount();
    // The first argument is the grow step and the fourth the number of slots at the start, so this
    // pool begins with none.
    IndexedPool* pool = IndexedPool_Create(4, 12, 4, 0, 0);
    // The field holds the size the pool settles on, not the 12 bytes asked for.
    EXPECT_EQ(pool->elementSize, 16u);
    void* e0 = IndexedPool_Alloc(pool);
    void* e1 = IndexedPool_Alloc(pool);
    void* e2 = IndexedPool_Alloc(pool);
    // The last active element, e2, takes over position 0, and e0 goes to position 2, just behind
    // the active ones. The next allocation takes that position and so returns e0. Only positions
    // change; the element addresses stay valid.
    IndexedPool_FreeElement(pool, e0);
    EXPECT_EQ(IndexedPool_Get(pool, 0), e2);
    EXPECT_EQ(IndexedPool_GetPosition(pool, e2), 0);
    EXPECT_EQ(IndexedPool_Get(pool, 1), e1);
    EXPECT_EQ(IndexedPool_GetPosition(pool, e0), 2);
    EXPECT_EQ(IndexedPool_Count(pool), 2);
    EXPECT_EQ(IndexedPool_Alloc(pool), e0);
    EXPECT_EQ(IndexedPool_Get(pool, 99), nullptr);
    IndexedPool_Destroy(pool);
    EXPECT_EQ(Mem_GetLiveCount(), live0);
}

void CountElement(void* element, void* user) { (*static_cast<int*>(user))++; }

TEST_F(EngineTest, IndexedPoolOrderedFreeKeepsOrderAndGrows) {
    const int live0 = Mem_GetLiveCount();
    IndexedPool* pool = IndexedPool_Create(2, 4, 16, 2, 1);
    EXPECT_EQ(pool->elementSize, 16u);
    std::vector<void*> e;
    for (int i = 0; i < 5; i++) {  // grows past the initial 2 in steps of 2
        e.push_back(IndexedPool_Alloc(pool));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(e.back()) % 16, 0u);
    }
    // Two slots grow to four and then six. Elements handed out before a growth keep their
    // addresses, which the checks below rely on.
    EXPECT_EQ(pool->slots, 6);
    // The order becomes e0 e2 e3 e4, with the freed e1 behind them at position 4. Freeing position
    // 4 later is therefore fatal, although the slot exists.
    IndexedPool_FreeItem(pool, 1);
    EXPECT_EQ(IndexedPool_Get(pool, 1), e[2]);
    EXPECT_EQ(IndexedPool_Get(pool, 3), e[4]);
    EXPECT_EQ(IndexedPool_GetPosition(pool, e[4]), 3);
    EXPECT_EQ(IndexedPool_GetPosition(pool, e[1]), 4);
    int visited = 0;
    IndexedPool_ForEach(pool, CountElement, &visited);
    EXPECT_EQ(visited, 4);
    EXPECT_FATAL(IndexedPool_FreeItem(pool, 4), "position 4 is not active");
    IndexedPool_Clear(pool);
    EXPECT_EQ(IndexedPool_Count(pool), 0);
    IndexedPool_Destroy(pool);
    EXPECT_EQ(Mem_GetLiveCount(), live0);
}

// After a sort every element knows its new position, so freeing an element
// by address frees that element and no other.
TEST_F(EngineTest, IndexedPoolSortKeepsPositionsTrue) {
    IndexedPool* pool = IndexedPool_Create(4, sizeof(int), 4, 0, 0);
    std::vector<int*> e;
    for (int value : {40, 10, 30, 20}) {
        e.push_back(static_cast<int*>(IndexedPool_Alloc(pool)));
        *e.back() = value;
    }
    // The sort rearranges positions and leaves the values where they are, so the pointers in e
    // still lead to the same numbers.
    IndexedPool_Sort(pool, CompareInts);
    for (int p = 0; p < IndexedPool_Count(pool); p++) {
        EXPECT_EQ(*static_cast<int*>(IndexedPool_Get(pool, p)), 10 * (p + 1));
        EXPECT_EQ(IndexedPool_GetPosition(pool, IndexedPool_Get(pool, p)), p);
    }
    IndexedPool_FreeElement(pool, e[1]);  // the 10, now at position 0
    std::vector<int> left;
    for (int p = 0; p < IndexedPool_Count(pool); p++) {
        left.push_back(*static_cast<int*>(IndexedPool_Get(pool, p)));
    }
    // The pool is unordered, so 40, the last of 10 20 30 40, fills the gap at position 0.
    EXPECT_EQ(left, (std::vector<int>{40, 20, 30}));
    // Get also answers for a free slot behind the active ones; it does not prove that an element
    // is in use.
    EXPECT_EQ(IndexedPool_Get(pool, 3), e[1]);
    IndexedPool_Destroy(pool);
}

TEST_F(EngineTest, IndexedPoolFixedSizeIsFull) {
    // A grow step of 0 with one starting slot makes a pool that cannot grow.
    IndexedPool* pool = IndexedPool_Create(0, 8, 4, 1, 0);
    IndexedPool_Alloc(pool);
    EXPECT_FATAL(IndexedPool_Alloc(pool), "pool of 1 elements is full");
    IndexedPool_Destroy(pool);
}

// Goes by the length, since a full fixed buffer has no room for a terminator.
std::string Text(const StrBuf* buffer) { return std::string(buffer->data, static_cast<size_t>(buffer->length)); }

TEST_F(EngineTest, StrBufReserveSteps) {
    const int live0 = Mem_GetLiveCount();
    StrBuf* buffer = StrBuf_Create();
    // Pairs of size asked for and capacity expected. The smallest capacity is 256, then it rises
    // in steps of 64: 300 gives 320, 320 already fits, and 321 gives 384.
    const int asks[][2] = {{10, 256}, {300, 320}, {320, 320}, {321, 384}};
    StrBuf_SetText(buffer, "keep", 4);
    for (const auto& ask : asks) {
        StrBuf_Reserve(buffer, ask[0]);
        EXPECT_EQ(buffer->capacity, ask[1]) << ask[0];
        EXPECT_EQ(Text(buffer), "keep");
    }
    // Free drops the text storage but leaves the record usable with its grow step; Destroy then
    // removes the record.
    StrBuf_Free(buffer);
    EXPECT_EQ(buffer->growStep, 64);
    EXPECT_EQ(buffer->capacity, 0);
    StrBuf_Destroy(buffer);
    EXPECT_EQ(Mem_GetLiveCount(), live0);
}

TEST_F(EngineTest, StrBufEditing) {
    const int live0 = Mem_GetLiveCount();
    StrBuf* a = StrBuf_Create();
    StrBuf* b = StrBuf_Create();
    StrBuf_SetText(a, "ab", 2);
    StrBuf_SetText(b, "xy", 2);
    // The arguments are position, count, source and source offset. Position 5 lies past the two
    // characters, so three blanks fill the gap.
    StrBuf_InsertRange(a, 5, 2, b, 0);
    EXPECT_EQ(Text(a), "ab   xy");
    StrBuf_InsertRange(a, 1, 99, b, 1);  // count cut to the source
    EXPECT_EQ(Text(a), "ayb   xy");
    StrBuf_InsertRange(a, 10, 0, b, 0);  // nothing to insert: the gap is still filled
    EXPECT_EQ(Text(a), "ayb   xy  ");
    StrBuf_InsertRange(a, 12, 5, b, 7);  // an offset past the source inserts nothing
    EXPECT_EQ(Text(a), "ayb   xy    ");
    StrBuf_Truncate(a, 8);
    StrBuf_Delete(a, 2, 100);  // count cut to the end
    EXPECT_EQ(Text(a), "ay");
    StrBuf_Append(a, a);  // the source is the destination
    EXPECT_EQ(Text(a), "ayay");
    StrBuf_SetText(a, "hello", 5);
    // The source keeps the first two characters, and the rest replaces whatever b held.
    StrBuf_Split(a, 2, b);
    EXPECT_EQ(Text(a), "he");
    EXPECT_EQ(Text(b), "llo");
    // Here the source offset comes before the count, the reverse of StrBuf_InsertRange.
    StrBuf_AppendRange(a, b, 1, 1);
    EXPECT_EQ(Text(a), "hel");
    StrBuf_AssignRange(a, b, 0, 2);
    EXPECT_EQ(Text(a), "ll");
    StrBuf_Assign(a, b);
    EXPECT_EQ(Text(a), "llo");
    StrBuf_Truncate(a, 1);
    EXPECT_EQ(StrBuf_GetLength(a), 1);
    // Truncating beyond the end does not lengthen the text.
    StrBuf_Truncate(a, 10);
    EXPECT_EQ(StrBuf_GetLength(a), 1);
    // Zeroed, so that the two copied characters end as a string.
    char out[8] = {};
    EXPECT_EQ(StrBuf_GetText(b, out, 2), 2);
    EXPECT_EQ(std::string(out), "ll");
    StrBuf_Destroy(a);
    StrBuf_Destroy(b);
    EXPECT_EQ(Mem_GetLiveCount(), live0);
}

// Positions and sizes near the top of int: no sum may wrap, and a growable
// buffer stays within its largest size instead of asking for gigabytes.
TEST_F(EngineTest, StrBufHugePositionsAreBounded) {
    StrBuf* a = StrBuf_Create();
    StrBuf* b = StrBuf_Create();
    StrBuf_SetText(a, "ab", 2);
    StrBuf_SetText(b, "xy", 2);
    // Adding a count of 2 to the first two positions would pass the top of int; the third is the
    // first position beyond the largest capacity.
    for (int position : {INT32_MAX, INT32_MAX - 1, STRBUF_MAX_CAPACITY + 1}) {
        StrBuf_InsertRange(a, position, 2, b, 0);  // refused: a runaway cursor
        EXPECT_EQ(Text(a), "ab") << position;
        StrBuf_InsertRange(a, 1, INT32_MAX, b, 0);  // the count is cut to the source
        EXPECT_EQ(Text(a), "axyb") << position;
        StrBuf_SetText(a, "ab", 2);
    }
    StrBuf_Reserve(a, INT32_MAX);
    EXPECT_GE(a->capacity, STRBUF_MAX_CAPACITY);
    // The 64 allows for rounding up to a grow step.
    EXPECT_LE(a->capacity, STRBUF_MAX_CAPACITY + 64);
    EXPECT_EQ(Text(a), "ab");
    StrBuf_Destroy(a);
    StrBuf_Destroy(b);
}

TEST_F(EngineTest, StrBufFixedBufferKeepsWhatFits) {
    char storage[6];
    StrBuf fixed;
    StrBuf_InitFixed(&fixed, storage, 6);
    StrBuf* source = StrBuf_Create();
    StrBuf_SetText(source, "0123456789", 10);
    StrBuf_SetText(&fixed, "abcdefgh", 8);
    EXPECT_EQ(Text(&fixed), "abcdef");
    // Inserted text pushes the tail out: "ab", "012" and "cdef" make nine characters, and the six
    // that fit end with "c".
    StrBuf_InsertRange(&fixed, 2, 3, source, 0);
    EXPECT_EQ(Text(&fixed), "ab012c");
    StrBuf_InsertRange(&fixed, 9, 3, source, 0);  // position cut to the capacity: no room
    EXPECT_EQ(Text(&fixed), "ab012c");
    StrBuf_Destroy(source);
}

}  // namespace
