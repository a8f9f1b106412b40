// Hash tables with list buckets or linear-probing slot arrays.
#include "core/hash.h"

#include <cctype>
#include <cstring>
#include <strings.h>

#include "core/mem.h"
#include "core/pc_error.h"

static constexpr uint32_t HASH_MULTIPLIER = 26099587u;  // 0x18E3F83

static ListHeader* Hash_Lists(HashTable* table) { return static_cast<ListHeader*>(table->buckets); }
static HashSlot* Hash_Slots(HashTable* table) { return static_cast<HashSlot*>(table->buckets); }

static void* Hash_StoreKey(HashTable* table, const void* key) {
    return table->keyCopy != nullptr ? table->keyCopy(key) : const_cast<void*>(key);
}

// ---------------------------------------------------------------------------
// List buckets

/*
HashList_Insert: appends a new entry at the tail of the bucket. Equal keys are
not tested for: a second insert lands behind the first, and lookups find the first.
*/
static void HashList_Insert(HashTable* table, uint32_t index, const void* key, void* value) {
    HashEntry* entry = static_cast<HashEntry*>(Mem_Alloc(alignof(HashEntry), sizeof(HashEntry)));
    entry->node.ptNext = nullptr;
    entry->node.ptPrev = nullptr;
    List_AddTail(&entry->node, &Hash_Lists(table)[index]);
    entry->key = Hash_StoreKey(table, key);
    entry->value = value;
    table->count++;
}

static HashEntry* HashList_FindEntry(HashTable* table, uint32_t index, const void* key) {
    LIST_FOREACH(node, &Hash_Lists(table)[index]) {
        HashEntry* entry = reinterpret_cast<HashEntry*>(node);
        if (table->compare(entry->key, key) == 0) {
            return entry;
        }
    }
    return nullptr;
}

static void* HashList_Find(HashTable* table, uint32_t index, const void* key) {
    HashEntry* entry = HashList_FindEntry(table, index, key);
    return entry != nullptr ? entry->value : nullptr;
}

static void HashList_Remove(HashTable* table, uint32_t index, const void* key) {
    HashEntry* entry = HashList_FindEntry(table, index, key);
    if (entry == nullptr) {
        return;
    }
    List_Remove(&entry->node);
    if (table->keyCopy != nullptr && entry->key != nullptr) {
        Mem_Free(entry->key);
        entry->key = nullptr;
    }
    Mem_Free(entry);
    table->count--;
}

/*
HashList_ForEach: reads the next entry before calling fn, so that fn may
remove the entry it is given.
*/
static void HashList_ForEach(HashTable* table, HashForEachFn fn, void* user) {
    for (uint32_t i = 0; i < table->bucketCount; i++) {
        ListNode* node = Hash_Lists(table)[i].head;
        while (node->ptNext != nullptr) {
            ListNode* next = node->ptNext;
            HashEntry* entry = reinterpret_cast<HashEntry*>(node);
            fn(table, entry->key, entry->value, user);
            node = next;
        }
    }
}

// ---------------------------------------------------------------------------
// Array buckets (linear probing; the index wraps from n - 1 to 0)

/*
HashSlot_Insert: the first empty or deleted slot from the bucket on. A table
without such a slot would probe forever: that is a fatal error here.
*/
static void HashSlot_Insert(HashTable* table, uint32_t index, const void* key, void* value) {
    HashSlot* slots = Hash_Slots(table);
    for (uint32_t probes = 0; probes < table->bucketCount; probes++) {
        HashSlot* slot = &slots[index];
        if (slot->key == nullptr || slot->key == HASH_DELETED_KEY) {
            slot->key = Hash_StoreKey(table, key);
            slot->value = value;
            table->count++;
            return;
        }
        index = (index + 1) % table->bucketCount;
    }
    PC_Fatal("HashTable_Insert: table of %u slots is full.", table->bucketCount);
}

// The slot holding the key, or NULL; stops at an empty slot or after one full turn.
static HashSlot* HashSlot_FindSlot(HashTable* table, uint32_t index, const void* key) {
    HashSlot* slots = Hash_Slots(table);
    for (uint32_t probes = 0; probes < table->bucketCount; probes++) {
        HashSlot* slot = &slots[index];
        if (slot->key == nullptr) {
            return nullptr;
        }
        if (slot->key != HASH_DELETED_KEY && table->compare(slot->key, key) == 0) {
            return slot;
        }
        index = (index + 1) % table->bucketCount;
    }
    return nullptr;
}

static void* HashSlot_Find(HashTable* table, uint32_t index, const void* key) {
    HashSlot* slot = HashSlot_FindSlot(table, index, key);
    return slot != nullptr ? slot->value : nullptr;
}

static void HashSlot_Remove(HashTable* table, uint32_t index, const void* key) {
    HashSlot* slot = HashSlot_FindSlot(table, index, key);
    if (slot == nullptr) {
        return;
    }
    if (table->keyCopy != nullptr && slot->key != nullptr) {
        Mem_Free(slot->key);
    }
    slot->key = HASH_DELETED_KEY;
    slot->value = nullptr;
    table->count--;
}

// Visits every slot whose value is non-zero.
static void HashSlot_ForEach(HashTable* table, HashForEachFn fn, void* user) {
    for (uint32_t i = 0; i < table->bucketCount; i++) {
        HashSlot* slot = &Hash_Slots(table)[i];
        if (slot->value != nullptr) {
            fn(table, slot->key, slot->value, user);
        }
    }
}

// ---------------------------------------------------------------------------
// The record

void HashTable_Init(HashTable* table, HashFn hash, HashCompareFn compare, HashKeyCopyFn keyCopy, int listBuckets,
                    uint32_t bucketCount) {
    // A table of no buckets has nowhere to put a key: every index would divide by 0.
    if (bucketCount == 0) {
        bucketCount = 1;
    }
    table->hash = hash;
    table->compare = compare;
    table->keyCopy = keyCopy;
    table->bucketCount = bucketCount;
    table->count = 0;
    if (listBuckets) {
        table->insert = HashList_Insert;
        table->find = HashList_Find;
        table->remove = HashList_Remove;
        table->forEach = HashList_ForEach;
        ListHeader* lists = static_cast<ListHeader*>(Mem_Alloc(alignof(ListHeader), sizeof(ListHeader) * bucketCount));
        for (uint32_t i = 0; i < bucketCount; i++) {
            List_Init(&lists[i]);
        }
        table->buckets = lists;
    } else {
        table->insert = HashSlot_Insert;
        table->find = HashSlot_Find;
        table->remove = HashSlot_Remove;
        table->forEach = HashSlot_ForEach;
        HashSlot* slots = static_cast<HashSlot*>(Mem_Alloc(alignof(HashSlot), sizeof(HashSlot) * bucketCount));
        std::memset(slots, 0, sizeof(HashSlot) * bucketCount);
        table->buckets = slots;
    }
}

HashTable* HashTable_Create(uint32_t bucketCount, HashFn hash, HashCompareFn compare, HashKeyCopyFn keyCopy,
                            int listBuckets) {
    HashTable* table = static_cast<HashTable*>(Mem_Alloc(alignof(HashTable), sizeof(HashTable)));
    HashTable_Init(table, hash, compare, keyCopy, listBuckets, bucketCount);
    return table;
}

HashTable* HashTable_CreateString(int copyKeys, uint32_t bucketCount, int listBuckets) {
    return HashTable_Create(bucketCount, Hash_String, HashTable_CompareString,
                            copyKeys ? HashTable_CopyKey : nullptr, listBuckets);
}

void HashTable_Insert(HashTable* table, const void* key, void* value) {
    table->insert(table, table->hash(table->bucketCount, key), key, value);
}

void* HashTable_Lookup(HashTable* table, const void* key) {
    return table->find(table, table->hash(table->bucketCount, key), key);
}

void HashTable_RemoveKey(HashTable* table, const void* key) {
    table->remove(table, table->hash(table->bucketCount, key), key);
}

void HashTable_ForEach(HashTable* table, HashForEachFn fn, void* user) { table->forEach(table, fn, user); }

static void HashTable_RemoveEach(HashTable* table, void* key, void* value, void* user) {
    HashTable_RemoveKey(table, key);
}

/*
HashTable_Clear: removes every entry and frees the bucket array. Slots whose
value is NULL are skipped by the for-each, so a slot table gives back their
copied keys here directly rather than leaking them.
*/
void HashTable_Clear(HashTable* table) {
    if (table->buckets == nullptr) {
        return;
    }
    if (table->count != 0) {
        if (table->forEach == HashSlot_ForEach) {
            HashSlot* slots = Hash_Slots(table);
            for (uint32_t i = 0; i < table->bucketCount; i++) {
                if (slots[i].key != nullptr && slots[i].key != HASH_DELETED_KEY) {
                    if (table->keyCopy != nullptr) {
                        Mem_Free(slots[i].key);
                    }
                    slots[i].key = HASH_DELETED_KEY;
                    slots[i].value = nullptr;
                    table->count--;
                }
            }
        } else {
            table->forEach(table, HashTable_RemoveEach, nullptr);
        }
    }
    Mem_Free(table->buckets);
    table->buckets = nullptr;
}

void HashTable_Destroy(HashTable* table) {
    if (table == nullptr) {
        return;
    }
    HashTable_Clear(table);
    Mem_Free(table);
}

// ---------------------------------------------------------------------------
// Hash and compare callbacks

/*
Hash_String: h = (h + c) x 26099587 mod n per character, the character read
as a signed byte (a byte above 0x7F enters as its value minus 256).
*/
uint32_t Hash_String(uint32_t bucketCount, const void* key) {
    if (bucketCount == 0) {
        return 0;  // no buckets: every index would divide by zero
    }
    uint32_t h = 0;
    for (const char* c = static_cast<const char*>(key); *c != '\0'; c++) {
        h = ((h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*c)))) * HASH_MULTIPLIER) % bucketCount;
    }
    return h;
}

uint32_t Hash_StringNoCase(uint32_t bucketCount, const void* key) {
    if (bucketCount == 0) {
        return 0;
    }
    uint32_t h = 0;
    for (const char* c = static_cast<const char*>(key); *c != '\0'; c++) {
        int8_t lower = static_cast<int8_t>(std::tolower(static_cast<unsigned char>(*c)));
        h = ((h + static_cast<uint32_t>(static_cast<int32_t>(lower))) * HASH_MULTIPLIER) % bucketCount;
    }
    return h;
}

uint32_t Hash_String31(uint32_t bucketCount, const void* key) {
    uint32_t h = 0;
    for (const char* c = static_cast<const char*>(key); *c != '\0'; c++) {
        h = (h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*c)))) * 31u;
    }
    return bucketCount != 0 ? h % bucketCount : 0;
}

int HashTable_CompareString(const void* a, const void* b) {
    int result = std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int HashTable_CompareNoCase(const void* a, const void* b) {
    return strcasecmp(static_cast<const char*>(a), static_cast<const char*>(b));
}

void* HashTable_CopyKey(const void* key) {
    size_t length = std::strlen(static_cast<const char*>(key));
    char* copy = static_cast<char*>(Mem_Alloc(1, length + 1));
    std::memcpy(copy, key, length + 1);
    return copy;
}
