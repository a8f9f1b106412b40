// Magic objects: small rigid models that a model object carries at its
// magic points. What each one is comes from a table of named definitions
// (a model, a task type derived from MagicObj and that type's parameter
// block), made by the script function DefineMagicObj or by MagicObjDef_Set.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "world/cubeworld.h"
#include "world/rigidobj.h"

struct CubeWorld;
struct ScriptCallContext;

constexpr int MAGICOBJDEF_MAX = 1024;
constexpr int MAGICOBJ_NAME_SIZE = 16;

struct MagicObjDef {
    char name[MAGICOBJ_NAME_SIZE];        // empty: a free row
    char modelName[MAGICOBJ_NAME_SIZE];
    uint16_t taskType;
    void* parameters;                      // the type's block, or NULL
};

// GetParseMagicObjParameters data: the type reads its block from the
// definition's arguments, from index `first` on.
struct MagicObjParseRecord {
    void* block;
    ScriptCallContext* args;
    int32_t first;
};

// A keyframe of a keyframed magic object: its pose relative to the carrier
// from `frame` on (animation positions, 1/4800 s).
struct MagicObjKeyframe {
    const MagicObjKeyframe* next;
    int32_t frame;
    Vec3 position;
    Quat rotation;
};

struct MagicObj {
    RigidDynCubeObj rigid;
    QTask* owner;                          // the object that carries it
    void* parameters;                      // the definition's block
    const MagicObjKeyframe* keyframes;     // the attachment's keyframe list, or NULL (not owned)
};

// The creation record a carrier hands to a new magic object (the Create data
// of MagicObj and of every type a definition may name).
struct MagicObjInit {
    MagicObjDef* config;                   // the definition it is made from
    CubeWorld* world;
    QTask* creator;                        // becomes the owner
    int32_t word;                          // the model definition's creation word
    int32_t drawQueue;                     // the carrier's draw queue
    int32_t trailing;                      // the carrier's last trailing word
    int32_t attachId;                      // -1: the carrier as a whole
    int32_t flag;                          // the carrier is a bone object or a rigid one without a level
    int32_t filed;                         // 1: file the new object in the cube world
    Vec3d position;                        // world pose at the magic point
    Matrix33 orientation;
    const char* definitionName;
};

// UpdateMagicObj data: the carrier's pose to follow.
struct MagicObjUpdateMessage {
    const Vec3d* position;
    const Matrix33* orientation;
    QTask* carrier;
};

// MagicObjEnter data: a pointer to the carrier's draw record (its first word
// is the draw value a magic object draws with; the handler puts the value in
// its place), the carrier's pose and a flag.
struct MagicObjEnterMessage {
    void* record;
    const Vec3d* position;
    const Matrix33* orientation;
    int32_t flag;
};

extern uint16_t UpdateMagicObj_Event;
extern uint16_t GetParseMagicObjParameters_Event;
extern uint16_t GetMagicObjParameterSize_Event;
extern uint16_t MagicObjEnter_Event;
extern uint16_t SetMagicObjParameters_Event;
extern uint16_t CreateMagicObj_Event;
extern uint16_t MagicObj_Type;

// Creates the five events and binds DefineMagicObj.
void MagicObj_InitEvents();
MagicObjDef* MagicObjDef_Find(const char* name);
// The first free row, else a new row at the end; a full table is fatal.
MagicObjDef* MagicObjDef_Alloc();
void MagicObjDef_Free(MagicObjDef* row);
// Replaces the row of that name (NULL for an empty name).
MagicObjDef* MagicObjDef_Set(const char* name, const char* model, uint16_t taskType, void* block);
// Deletes the five events, then releases every row.
void MagicObjDef_FreeAll();
// Releases every row and empties the table; the events stay.
void MagicObjDef_FreeRows();
int MagicObjDef_GetCount();
MagicObjDef* MagicObjDef_Get(int index);

// The MagicObj type, CreateMagicObj and TASKTYPE_MAGICOBJ.
void MagicObj_Register();
void MagicObj_Unregister();

// Makes the magic object a model definition names, as a child of `parent`:
// the definition of that name (or a default one whose model is the name)
// decides the task type; NULL when nothing is made.
QTask* MagicObj_CreateFromDefinition(QTask* parent, MagicObjInit* init);
// The type of definitions without a configuration whose model has portals
// (the rooms of buildings), with the portal count of a mesh; UNDEFINED: none.
struct Mesh;
void MagicObj_SetRoomType(uint16_t type, int32_t (*portalCount)(const Mesh* mesh));
// The first magic object in the object's container, or NULL.
QTask* ModelObj_FirstMagicObj(ModelObj* object);
// The MagicObj Create set-up, shared with derived types: model, pose, owner,
// parameters, draw queue, filing and attachment from the record.
void MagicObj_Setup(MagicObj* object, const MagicObjInit* init, int alwaysFile);
// Follows the carrier (UpdateMagicObj) and passes the new pose on.
void MagicObj_Follow(MagicObj* object, const MagicObjUpdateMessage* message);
// Sends UpdateMagicObj with the object's pose to its children and to the magic objects it carries.
void MagicObj_PassOnUpdate(ModelObj* object);
// The keyframed relative pose at animation position t; before the first
// keyframe the pose is kept. Returns 1 when the pose was set.
int MagicObj_ApplyKeyframes(MagicObj* object, int32_t t);
// The Interpolate handler (bound by the owner of that event through
// MagicObj_BindInterpolate) reads the running animation position from `source`.
void MagicObj_BindInterpolate(uint16_t interpolateEvent, int32_t (*source)());
void MagicObj_Interpolate(QTask* task, void* data);
// A unit quaternion as an orientation matrix (counter from the quaternion).
void MagicObj_QuatToMatrix(const Quat& q, Matrix33* out);
