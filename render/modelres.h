// The skeleton cache: models and animations are matched by the shape of
// their bone hierarchy, so every model with the same hierarchy shares one
// skeleton record, its bone names and the table of animations made for it.
//
// A hierarchy is one byte per bone, the bone's number of children, bones in
// breadth-first order; its length is found by walking it with a count of
// bones still to read (start 1, each byte adds its value and takes one).
#pragma once

#include <cstddef>
#include <cstdint>

struct HashTable;
struct AnimRecord;

constexpr int32_t MODELRES_MAX_BONES = 256;      // the skeleton's hierarchy copy holds this many
constexpr int32_t MODELRES_BONE_NAME = 16;       // bytes per bone name
constexpr uint32_t MODELRES_SKELETON_BUCKETS = 16;
constexpr uint32_t MODELRES_ANIM_BUCKETS = 256;
constexpr int MODELRES_POOL_BLOCK = 16;

struct Skeleton {
    HashTable* animations;  // name -> AnimRecord
    int32_t boneCount;
    const char* boneNames;  // boneCount names of 16 bytes, or NULL
    int32_t refCount;
    uint8_t hierarchy[MODELRES_MAX_BONES];
};

void ModelRes_Init();
void ModelRes_Quit();
// The length of the hierarchy in `size` bytes: its bone count, or 0 when it
// does not end inside them or has more than MODELRES_MAX_BONES bones.
int32_t ModelRes_HierarchyLength(const uint8_t* bytes, size_t size);
// Without an animation: one more use of the hierarchy (a new skeleton the
// first time); with one: files it under its name in the skeleton's table.
// Returns the skeleton's own hierarchy copy, or NULL when an animation's
// hierarchy is not cached. Hierarchies over MODELRES_MAX_BONES bones are fatal.
const uint8_t* ModelRes_Add(AnimRecord* animation, const uint8_t* hierarchy, const char* boneNames);
void ModelRes_Release(const uint8_t* hierarchy);
void ModelRes_RemoveAnim(AnimRecord* animation);
int32_t ModelRes_FindBone(const uint8_t* hierarchy, const char* name);
AnimRecord* ModelRes_FindAnim(const uint8_t* hierarchy, const char* name);
// mask: one byte per bone (MODELRES_MAX_BONES at most).
void ModelRes_ExpandMask(uint8_t* mask, int32_t part, const uint8_t* hierarchy);
// The cached skeleton of the hierarchy, or NULL.
Skeleton* ModelRes_FindSkeleton(const uint8_t* hierarchy);
int32_t ModelRes_GetSkeletonCount();
