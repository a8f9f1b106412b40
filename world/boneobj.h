// Bone objects: world objects drawn with a skinned model. A BoneDynCubeObj
// keeps one record per bone of its model's skeleton, turns the bones'
// rotations (written by the animation controllers and blenders, its
// children, during the Interpolate event) into object-space positions and
// rotations in the skeleton's breadth-first order, files itself with a
// radius taken from the root offset and answers traces and line of sight
// against its posed skin.
#pragma once

#include <cstdint>

#include "world/modelobj.h"

struct BoneDynCubeObj;
struct BoneRecord;
struct VirModel;

// Called during a pose update just before the bone's rotation matrix is
// built: (object, parent record, this record). Bone 0 is its own parent.
using BoneCallback = void (*)(BoneDynCubeObj* object, BoneRecord* parent, BoneRecord* bone);

// One bone. Before an update `orientation` holds the rotation relative to
// the parent as the controllers wrote it; after it, position, rotation and
// orientation are in object space.
struct alignas(16) BoneRecord {
    Vec3 position;
    int32_t spare;  // 0
    Matrix33 rotation;
    Quat orientation;
    BoneCallback callback;  // NULL: none
};

// The skeleton limits a bone object accepts; larger skins and skeletons are
// used without bones.
constexpr int32_t BONEOBJ_MAX_BONES = 256;
constexpr int32_t BONEOBJ_MAX_POSE_VERTICES = 4096;
// Index of the blink weight (a float) in the object's sixteen-word block.
constexpr int BONEOBJ_WORD_BLINK = 1;

struct BoneDynCubeObj {
    ModelObj model;
    int32_t poseChanged;      // non-zero: the bone transforms must be recomputed
    int32_t boneCount;        // 0 without model
    Vec3 rootOffset;          // bone 0's position in object space
    const uint8_t* boneTree;  // the skeleton's child-count string (borrowed)
    const Vec3* boneOffsets;  // one per bone (borrowed)
    BoneRecord* bones;        // owned, aligned to 16
    float boundingRadius;     // first level's radius, 1.0 without a model
    int32_t words[16];        // words[1]: blink weight (float bits)
    int32_t controllerCount;  // animation controllers and blenders working on the object
    int32_t* boneData;        // one word per bone of the skin, -1 at start; NULL without model
    // One colour per skinned vertex of the level-0 mesh: the diffuse colour
    // the object's lighting multiplies (white at first) and the hit marking
    // writes. Made by the first draw or hit, dropped with the model.
    uint32_t* vertexColours;
    int32_t vertexColourCount;
};

// The colour a skinned vertex starts with: white, the lit material unchanged.
constexpr uint32_t BONEOBJ_VERTEX_COLOUR = 0xFFFFFFFFu;

// An Attach record's second word names a bone when it is 0 or more (the
// bone's position and rotation become the attach point); an index past the
// bones is ignored.

extern uint16_t BoneDynCubeObj_Type;
extern uint16_t BoneInterpolate_Event;

// Create the type with its Interpolate event and bind its handlers; the
// extended form also answers GetClosestVertex.
void BoneDynCubeObj_Register();
void BoneDynCubeObj_Unregister();
void BoneDynCubeObj_RegisterExtension();
void BoneDynCubeObj_UnregisterExtension();
uint16_t BoneDynCubeObj_GetTypeID();
uint16_t BoneDynCubeObj_GetInterpolateEvent();

void BoneObj_Reset(CubeWorld* world, BoneDynCubeObj* object);
void BoneObj_SetModel(BoneDynCubeObj* object, VirModel* model);
// Brings the pose up to date; returns the pose-changed value before the call.
int32_t BoneObj_UpdateBones(BoneDynCubeObj* object);
void BoneObj_GetCentreWorld(const BoneDynCubeObj* object, Vec3d* out);
float BoneObj_GetOuterRadius(const BoneDynCubeObj* object);
void BoneObj_SetBoneCallback(int32_t bone, BoneDynCubeObj* object, BoneCallback callback);
void BoneObj_GetBoneWorldPos(int32_t bone, BoneDynCubeObj* object, Vec3d* out);
void BoneObj_GetBoneWorldPosByName(const char* name, BoneDynCubeObj* object, Vec3d* out);
void BoneObj_GetBoneWorldFrame(int32_t bone, BoneDynCubeObj* object, Matrix33* out);
void BoneObj_GetBoneWorldFrameByName(const char* name, BoneDynCubeObj* object, Matrix33* out);
// The bone index of a name in the object's skeleton; fatal when it has none of that name.
int32_t BoneObj_FindBone(const BoneDynCubeObj* object, const char* name);
void BoneObj_GetMagicVertexLocal(int32_t index, BoneDynCubeObj* object, Vec3* out);
void BoneObj_GetMagicVertexWorld(int32_t index, BoneDynCubeObj* object, Vec3d* out);
// Non-zero when the object's sphere (the level-0 mesh's, moved by the root
// bone's offset and turned, its radius scaled by the largest scale) lies
// outside the view; *fullyInside (when given) tells whether it lies wholly inside.
int BoneObj_IsCulled(const BoneDynCubeObj* object, int32_t* fullyInside);
int32_t BoneObj_Exclude(BoneDynCubeObj* object, int32_t* fullyInside);
void BoneObj_AllocBoneData(BoneDynCubeObj* object);
void BoneObj_FreeBoneData(BoneDynCubeObj* object);
// The object's per-vertex colours for a skin of `count` vertices: kept while
// the count holds, else made afresh in BONEOBJ_VERTEX_COLOUR; NULL for a
// count of 0 or less.
uint32_t* BoneObj_GetVertexColours(BoneDynCubeObj* object, int32_t count);
void BoneObj_FreeVertexColours(BoneDynCubeObj* object);
void BoneObj_CreateMagicObjs(BoneDynCubeObj* object);
// A BoneDynCubeObj under `parent` with the named model, filed in `world`.
BoneDynCubeObj* BoneObj_Create(CubeWorld* world, QTask* parent, const char* modelName, const Vec3d* position);
void BoneObj_SlerpQuats(int32_t count, const Quat* a, const Quat* b, Quat* out, float t);
void BoneObj_DrawSkeleton(BoneDynCubeObj* object);
// The frame's draw of the object (data: a flag word pointer): the pose, the
// skinned mesh, then MagicObjEnter (a MagicObjEnterMessage with the object's
// pose and flag 1) to the magic objects and the children.
void BoneObj_OnEnter(QTask* task, void* data);
// The blink weight the skinned-mesh renderer reads.
float BoneObj_GetBlink(const BoneDynCubeObj* object);
void BoneObj_SetBlink(BoneDynCubeObj* object, float weight);

// --- Queries against the posed skin --------------------------------------------------
void BoneObj_TraceLines(QTask* task, void* data);
void BoneObj_LineOfSight(QTask* task, void* data);
bool BoneObj_SphereTouchesSegment(const BoneDynCubeObj* object, const Vec3d& start, const Vec3d& end);
// The bone a hit on a triangle reports: its first vertex's, unless the
// second and third share another.
int32_t BoneObj_TriangleBone(int32_t b0, int32_t b1, int32_t b2);
// Pose updates done and skeletons refused since registration.
int32_t BoneObj_GetUpdateCount();
int32_t BoneObj_GetRefusedCount();
// How many times the pose vertices were built (tests).
int32_t BoneObj_GetPoseBuildCount();
