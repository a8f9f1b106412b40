// The skeleton cache: skeletons keyed by their bone hierarchy, each with its
// bone names and a table of the animations made for it.
#include "render/modelres.h"

#include <cstring>

#include "core/hash.h"
#include "core/list.h"
#include "core/pc_error.h"
#include "render/anim.h"

static BlockPool modelres_pool;
static HashTable* modelres_table;
static int32_t modelres_count;
// The skeleton found last. A body asks for its own skeleton by the stored
// hierarchy (the table's key) many times a step; that pointer names one
// cached skeleton for as long as it lives, so it is found without hashing.
static Skeleton* modelres_last;

int32_t ModelRes_HierarchyLength(const uint8_t* bytes, size_t size) {
    int32_t toRead = 1;
    size_t length = 0;
    while (toRead > 0) {
        if (length == size || length == static_cast<size_t>(MODELRES_MAX_BONES)) {
            return 0;
        }
        toRead += bytes[length] - 1;
        length++;
    }
    return static_cast<int32_t>(length);
}

// The length of a hierarchy handed in by a caller; the copies this cache
// keeps are never longer than the limit, so neither is any key it compares.
static int32_t ModelRes_KeyLength(const uint8_t* hierarchy) {
    return ModelRes_HierarchyLength(hierarchy, MODELRES_MAX_BONES);
}

/*
ModelRes_Hash: h = (h + c) x 26099587 mod n over the hierarchy's bytes taken
as signed values.
*/
static uint32_t ModelRes_Hash(uint32_t bucketCount, const void* key) {
    const uint8_t* bytes = static_cast<const uint8_t*>(key);
    int32_t length = ModelRes_KeyLength(bytes);
    uint32_t h = 0;
    for (int32_t i = 0; i < length; i++) {
        h = ((h + static_cast<uint32_t>(static_cast<int8_t>(bytes[i]))) * 26099587u) % bucketCount;
    }
    return h;
}

// Byte by byte as signed values over the stored key's length.
static int ModelRes_Compare(const void* storedKey, const void* key) {
    const uint8_t* a = static_cast<const uint8_t*>(storedKey);
    const uint8_t* b = static_cast<const uint8_t*>(key);
    int32_t length = ModelRes_KeyLength(a);
    for (int32_t i = 0; i < length; i++) {
        int8_t x = static_cast<int8_t>(a[i]);
        int8_t y = static_cast<int8_t>(b[i]);
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return 0;
}

void ModelRes_Init() {
    Pool_Init(&modelres_pool, alignof(Skeleton), sizeof(Skeleton), MODELRES_POOL_BLOCK, MODELRES_POOL_BLOCK);
    Pool_SetName(&modelres_pool, "Skeleton");
    modelres_table = HashTable_Create(MODELRES_SKELETON_BUCKETS, ModelRes_Hash, ModelRes_Compare, nullptr, 0);
    modelres_count = 0;
    modelres_last = nullptr;
}

// An animation of a skeleton that goes away keeps no hierarchy pointer into
// the pool.
static void ModelRes_DetachAnim(HashTable* table, void* key, void* value, void* user) {
    static_cast<AnimRecord*>(value)->hierarchy = nullptr;
}

static void ModelRes_DestroyAnimTable(Skeleton* skeleton) {
    HashTable_ForEach(skeleton->animations, ModelRes_DetachAnim, nullptr);
    HashTable_Destroy(skeleton->animations);
    skeleton->animations = nullptr;
}

static void ModelRes_DropSkeleton(HashTable* table, void* key, void* value, void* user) {
    ModelRes_DestroyAnimTable(static_cast<Skeleton*>(value));
}

/*
ModelRes_Quit: the animation tables of skeletons still cached go with the
table and the pool's blocks.
*/
void ModelRes_Quit() {
    if (modelres_table == nullptr) {
        return;
    }
    HashTable_ForEach(modelres_table, ModelRes_DropSkeleton, nullptr);
    HashTable_Destroy(modelres_table);
    modelres_table = nullptr;
    Pool_Release(&modelres_pool);
    modelres_count = 0;
    modelres_last = nullptr;
}

Skeleton* ModelRes_FindSkeleton(const uint8_t* hierarchy) {
    if (modelres_last != nullptr && modelres_last->hierarchy == hierarchy) {
        return modelres_last;
    }
    if (modelres_table == nullptr || hierarchy == nullptr || ModelRes_KeyLength(hierarchy) == 0) {
        return nullptr;
    }
    Skeleton* skeleton = static_cast<Skeleton*>(HashTable_Lookup(modelres_table, hierarchy));
    if (skeleton != nullptr) {
        modelres_last = skeleton;
    }
    return skeleton;
}

const uint8_t* ModelRes_Add(AnimRecord* animation, const uint8_t* hierarchy, const char* boneNames) {
    if (hierarchy == nullptr || modelres_table == nullptr) {
        return nullptr;
    }
    int32_t length = ModelRes_KeyLength(hierarchy);
    if (length == 0) {
        PC_Fatal("ModelRes_Add(): skeleton hierarchy of more than %d bones", MODELRES_MAX_BONES);
    }
    Skeleton* skeleton = static_cast<Skeleton*>(HashTable_Lookup(modelres_table, hierarchy));
    if (animation != nullptr) {
        if (skeleton == nullptr) {
            return nullptr;
        }
        HashTable_Insert(skeleton->animations, animation->name, animation);
        return skeleton->hierarchy;
    }
    if (skeleton != nullptr) {
        skeleton->refCount++;
    } else {
        skeleton = static_cast<Skeleton*>(Pool_Alloc(&modelres_pool));
        skeleton->animations = HashTable_Create(MODELRES_ANIM_BUCKETS, Hash_String, HashTable_CompareString, nullptr, 1);
        skeleton->boneCount = length;
        skeleton->boneNames = nullptr;
        skeleton->refCount = 1;
        std::memset(skeleton->hierarchy, 0, sizeof(skeleton->hierarchy));
        std::memcpy(skeleton->hierarchy, hierarchy, static_cast<size_t>(length));
        HashTable_Insert(modelres_table, skeleton->hierarchy, skeleton);
        modelres_count++;
    }
    if (boneNames != nullptr && skeleton->boneNames == nullptr) {
        skeleton->boneNames = boneNames;
    }
    return skeleton->hierarchy;
}

/*
ModelRes_Release: the last release destroys the skeleton and its animation
table; a hierarchy that is not cached releases nothing.
*/
void ModelRes_Release(const uint8_t* hierarchy) {
    Skeleton* skeleton = ModelRes_FindSkeleton(hierarchy);
    if (skeleton == nullptr || --skeleton->refCount > 0) {
        return;
    }
    ModelRes_DestroyAnimTable(skeleton);
    if (modelres_last == skeleton) {
        modelres_last = nullptr;
    }
    HashTable_RemoveKey(modelres_table, skeleton->hierarchy);
    Pool_Free(&modelres_pool, skeleton);
    modelres_count--;
}

void ModelRes_RemoveAnim(AnimRecord* animation) {
    Skeleton* skeleton = ModelRes_FindSkeleton(animation->hierarchy);
    if (skeleton != nullptr) {
        HashTable_RemoveKey(skeleton->animations, animation->name);
    }
}

/*
ModelRes_FindBone: the first bone whose name matches over at most 16
characters. A skeleton that is not cached, or has no names, locates no bone.
*/
int32_t ModelRes_FindBone(const uint8_t* hierarchy, const char* name) {
    const Skeleton* skeleton = ModelRes_FindSkeleton(hierarchy);
    if (skeleton != nullptr && skeleton->boneNames != nullptr) {
        for (int32_t bone = 0; bone < skeleton->boneCount; bone++) {
            const char* boneName = skeleton->boneNames + bone * MODELRES_BONE_NAME;
            if (boneName[0] == name[0] && std::strncmp(boneName, name, MODELRES_BONE_NAME) == 0) {
                return bone;
            }
        }
    }
    PC_Fatal("Bone '%s' could not be located\n", name);
}

AnimRecord* ModelRes_FindAnim(const uint8_t* hierarchy, const char* name) {
    Skeleton* skeleton = ModelRes_FindSkeleton(hierarchy);
    if (skeleton == nullptr) {
        return nullptr;
    }
    return static_cast<AnimRecord*>(HashTable_Lookup(skeleton->animations, name));
}

/*
ModelRes_ExpandMask: bones in number order, each child taking its parent's
value; bone |part| flips to the subtree's value before its children take
it. The root starts at 0 for a subtree and 1 for its complement.
*/
void ModelRes_ExpandMask(uint8_t* mask, int32_t part, const uint8_t* hierarchy) {
    int32_t count = ModelRes_KeyLength(hierarchy);
    if (count == 0) {
        PC_Fatal("ModelRes_ExpandMask(): skeleton hierarchy of more than %d bones", MODELRES_MAX_BONES);
    }
    int64_t bone = part < 0 ? -static_cast<int64_t>(part) : part;
    uint8_t inside = part >= 0 ? 1 : 0;
    mask[0] = part >= 0 ? 0 : 1;
    int32_t next = 1;  // the next bone not yet given a value
    for (int32_t i = 0; i < count; i++) {
        if (i == bone) {
            mask[i] = inside;
        }
        for (int32_t child = 0; child < hierarchy[i] && next < count; child++) {
            mask[next++] = mask[i];
        }
    }
}

int32_t ModelRes_GetSkeletonCount() { return modelres_count; }
