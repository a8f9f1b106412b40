// Hash tables: one record serves every name lookup of the program. A table
// is made with one of two bucket kinds, list buckets (chaining on intrusive
// lists) or an array of key/value slots with linear probing; the record
// carries its hash, compare and key-copy callbacks and the four operations of
// its kind, so callers work through the record without knowing the kind.
#pragma once

#include <cstdint>

#include "core/list.h"

struct HashTable;

using HashFn = uint32_t (*)(uint32_t bucketCount, const void* key);
using HashCompareFn = int (*)(const void* storedKey, const void* key);
using HashKeyCopyFn = void* (*)(const void* key);
using HashForEachFn = void (*)(HashTable* table, void* key, void* value, void* user);

struct HashTable {
    int32_t count;         // entries
    uint32_t bucketCount;  // n, fixed at creation
    void* buckets;         // ListHeader[n] or HashSlot[n]
    HashFn hash;
    HashCompareFn compare;
    HashKeyCopyFn keyCopy;  // NULL: the caller's key pointer is stored as given
    void (*insert)(HashTable* table, uint32_t index, const void* key, void* value);
    void* (*find)(HashTable* table, uint32_t index, const void* key);
    void (*remove)(HashTable* table, uint32_t index, const void* key);
    void (*forEach)(HashTable* table, HashForEachFn fn, void* user);
};

// An entry of a list-bucket table.
struct HashEntry {
    ListNode node;
    void* key;
    void* value;
};

// A slot of an array-bucket table: key 0 is empty, HASH_DELETED_KEY deleted.
struct HashSlot {
    void* key;
    void* value;
};

inline void* const HASH_DELETED_KEY = reinterpret_cast<void*>(~uintptr_t(0));

void HashTable_Init(HashTable* table, HashFn hash, HashCompareFn compare, HashKeyCopyFn keyCopy, int listBuckets,
                    uint32_t bucketCount);
HashTable* HashTable_Create(uint32_t bucketCount, HashFn hash, HashCompareFn compare, HashKeyCopyFn keyCopy,
                            int listBuckets);
HashTable* HashTable_CreateString(int copyKeys, uint32_t bucketCount, int listBuckets);
// The two steps callers carry inline: bucket index from the hash callback, then the insert operation.
void HashTable_Insert(HashTable* table, const void* key, void* value);
void* HashTable_Lookup(HashTable* table, const void* key);
void HashTable_RemoveKey(HashTable* table, const void* key);
void HashTable_ForEach(HashTable* table, HashForEachFn fn, void* user);
void HashTable_Clear(HashTable* table);
void HashTable_Destroy(HashTable* table);

uint32_t Hash_String(uint32_t bucketCount, const void* key);
uint32_t Hash_StringNoCase(uint32_t bucketCount, const void* key);
uint32_t Hash_String31(uint32_t bucketCount, const void* key);
int HashTable_CompareString(const void* a, const void* b);
int HashTable_CompareNoCase(const void* a, const void* b);
void* HashTable_CopyKey(const void* key);
