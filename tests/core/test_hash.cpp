// Hash tables of both bucket kinds and the string hashes.
#include <cstring>
#include <string>
#include <vector>

#include "core/hash.h"
#include "core/mem.h"
#include "engine_test.h"

namespace {

// Builds hash tables with open-addressed slots or with list buckets and checks lookup, removal,
// iteration and memory use, along with the string hashes and key functions. The last argument of
// HashTable_Create and HashTable_CreateString picks the bucket kind: 0 for slots, 1 for lists. A
// constant hash forces collisions where a probe path must be predictable. Tests that copy keys
// compare the live allocation count before and after, so a key, bucket array or table left behind
// fails them.
struct HashCase {
    uint32_t n;
    const char* key;
    uint32_t expected;
};

TEST_F(EngineTest, HashStringValues) {
    // Each byte is added to the running value, which is multiplied in 32 bits and reduced mod n
    // before the next byte. For "ab" the second step is 10037 x 26099587, which wraps to
    // 4263516959 and gives 6959; without the wrap it would be 4719.
    const HashCase cases[] = {
        {10000, "a", 9939},                       // 97 x 26099587 mod 10000
        {10000, "", 0},                           // empty key, any n
        {7, "", 0},
        {0xFFFFFFFFu, "\x80", (uint32_t)(((uint32_t)-128) * 26099587u) % 0xFFFFFFFFu},  // signed byte
        {10000, "ab", ((9939u + 98u) * 26099587u) % 10000u},
    };
    for (const HashCase& c : cases) {
        EXPECT_EQ(Hash_String(c.n, c.key), c.expected) << c.key;
    }
    EXPECT_EQ(Hash_StringNoCase(10000, "ABC"), Hash_String(10000, "abc"));
    EXPECT_EQ(Hash_String(0, "any"), 0u);  // no buckets: no division by zero
    EXPECT_EQ(Hash_StringNoCase(10000, "a"), 9939u);
    // 97 x 31 + 98 = 3105, and 3105 x 31 = 96255, so the result is 255: the last byte is
    // multiplied too.
    EXPECT_EQ(Hash_String31(1000, "ab"), ((97u * 31u + 98u) * 31u) % 1000u);
}

TEST_F(EngineTest, HashCompareAndCopy) {
    EXPECT_EQ(HashTable_CompareString("a", "a"), 0);
    EXPECT_EQ(HashTable_CompareString("a", "b"), -1);
    EXPECT_EQ(HashTable_CompareString("\x90", "a"), 1);  // unsigned bytes
    EXPECT_EQ(HashTable_CompareNoCase("AbC", "aBc"), 0);
    char* copy = static_cast<char*>(HashTable_CopyKey("text"));
    EXPECT_STREQ(copy, "text");
    // Four characters and the terminator; the copy belongs to the caller, who frees it.
    EXPECT_EQ(Mem_GetUserSize(copy), 5u);
    Mem_Free(copy);
}

// Every key lands in bucket 0, so all keys share one probe path or chain.
uint32_t HashZero(uint32_t, const void*) { return 0; }

TEST_F(EngineTest, HashSlotRemovedEntryLeavesNeighbourAndIsReused) {
    HashTable* table = HashTable_Create(8, HashZero, HashTable_CompareString, nullptr, 0);
    int a = 1, b = 2, c = 3;
    // With every hash 0, A takes slot 0 and B the next one, so finding B means passing A's slot.
    HashTable_Insert(table, "A", &a);
    HashTable_Insert(table, "B", &b);
    HashSlot* slots = static_cast<HashSlot*>(table->buckets);
    HashTable_RemoveKey(table, "A");
    EXPECT_EQ(slots[0].key, HASH_DELETED_KEY);
    EXPECT_EQ(HashTable_Lookup(table, "B"), &b);  // the deleted slot is skipped
    HashTable_Insert(table, "C", &c);
    EXPECT_STREQ(static_cast<const char*>(slots[0].key), "C");  // A's slot reused
    EXPECT_EQ(table->count, 2);
    // Removing an absent key stops at the first empty slot and changes nothing.
    HashTable_RemoveKey(table, "Z");
    EXPECT_EQ(table->count, 2);
    EXPECT_EQ(HashTable_Lookup(table, "Z"), nullptr);
    HashTable_Destroy(table);
}

struct Seen {
    std::vector<std::string> keys;
};
void CollectKey(HashTable*, void* key, void*, void* user) {
    static_cast<Seen*>(user)->keys.emplace_back(static_cast<const char*>(key));
}

TEST_F(EngineTest, HashSlotForEachSkipsNullValues) {
    // Taken before the table exists, so the closing comparison covers the table, its buckets and
    // its key copies.
    const int live0 = Mem_GetLiveCount();
    HashTable* table = HashTable_CreateString(1, 16, 0);
    int v = 1;
    HashTable_Insert(table, "kept", &v);
    HashTable_Insert(table, "null", nullptr);
    Seen seen;
    HashTable_ForEach(table, CollectKey, &seen);
    EXPECT_EQ(seen.keys, std::vector<std::string>{"kept"});
    HashTable_Destroy(table);  // the copied keys of both slots are given back
    EXPECT_EQ(Mem_GetLiveCount(), live0);
}

TEST_F(EngineTest, HashSlotFullTableNeverLoops) {
    HashTable* table = HashTable_Create(2, HashZero, HashTable_CompareString, nullptr, 0);
    int v = 1;
    HashTable_Insert(table, "a", &v);
    HashTable_Insert(table, "b", &v);
    // With no empty slot to stop at, the search for a missing key must end after one pass over
    // both slots.
    EXPECT_EQ(HashTable_Lookup(table, "c"), nullptr);
    EXPECT_FATAL(HashTable_Insert(table, "c", &v), "table of 2 slots is full");
    HashTable_Destroy(table);
}

TEST_F(EngineTest, HashListEqualKeysAndRemoval) {
    const int live0 = Mem_GetLiveCount();
    // Both bucket kinds must keep the same order for equal keys: the oldest entry is found first,
    // and each removal takes out just that one.
    for (int listBuckets : {1, 0}) {
        HashTable* table = HashTable_CreateString(1, 31, listBuckets);
        int first = 1, second = 2;
        HashTable_Insert(table, "same", &first);
        HashTable_Insert(table, "same", &second);
        EXPECT_EQ(HashTable_Lookup(table, "same"), &first) << listBuckets;
        HashTable_RemoveKey(table, "same");
        EXPECT_EQ(HashTable_Lookup(table, "same"), &second) << listBuckets;
        HashTable_RemoveKey(table, "same");
        EXPECT_EQ(HashTable_Lookup(table, "same"), nullptr) << listBuckets;
        EXPECT_EQ(table->count, 0);
        HashTable_Destroy(table);
    }
    EXPECT_EQ(Mem_GetLiveCount(), live0);
}

// Removes the entry being visited, so HashTable_ForEach must not need that entry once the callback
// returns.
void RemoveGiven(HashTable* table, void* key, void*, void*) { HashTable_RemoveKey(table, key); }

TEST_F(EngineTest, HashListManyKeysForEachMayRemove) {
    const int live0 = Mem_GetLiveCount();
    // 200 keys in 13 buckets put at least 16 in one of them, so long chains are certain. The name
    // buffer is overwritten for each key, which works as the table keeps its own copies.
    HashTable* table = HashTable_CreateString(1, 13, 1);
    std::vector<int> values(200);
    char name[32];
    for (int i = 0; i < 200; i++) {
        std::snprintf(name, sizeof(name), "key%d", i);
        values[i] = i;
        HashTable_Insert(table, name, &values[i]);
    }
    for (int i = 0; i < 200; i++) {
        std::snprintf(name, sizeof(name), "key%d", i);
        ASSERT_EQ(HashTable_Lookup(table, name), &values[i]);
    }
    HashTable_ForEach(table, RemoveGiven, nullptr);
    EXPECT_EQ(table->count, 0);
    HashTable_Clear(table);  // no entries: only the bucket array goes
    EXPECT_EQ(table->buckets, nullptr);
    // HashTable_Clear leaves the table struct itself allocated, unlike HashTable_Destroy, so it is
    // freed separately.
    Mem_Free(table);
    EXPECT_EQ(Mem_GetLiveCount(), live0);
}

TEST_F(EngineTest, HashTableDestroyNullAndClearWithEntries) {
    const int live0 = Mem_GetLiveCount();
    HashTable_Destroy(nullptr);
    // This table lives on the stack, so it is paired with HashTable_Init and HashTable_Clear;
    // HashTable_Destroy would also free the struct.
    HashTable table;
    HashTable_Init(&table, Hash_StringNoCase, HashTable_CompareNoCase, HashTable_CopyKey, 1, 10);
    int v = 1;
    HashTable_Insert(&table, "Mixed", &v);
    // Hash and comparison must both ignore case: a case-sensitive hash could send MIXED to another
    // bucket, where the comparison never meets the key.
    EXPECT_EQ(HashTable_Lookup(&table, "MIXED"), &v);
    HashTable_Clear(&table);
    EXPECT_EQ(Mem_GetLiveCount(), live0);
}

}  // namespace
