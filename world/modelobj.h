// Model objects: the base of every world object with a model. A ModelObj
// holds the model and its level-of-detail choice, an orientation, a
// per-axis scale, the world it is filed in, the container of the magic
// objects its model defines, and its attachment to a parent (a relative
// transform re-applied whenever the parent moves).
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "world/qobj.h"
#include "world/tagitem.h"

struct CubeWorld;
struct Mesh;
struct VirModel;

// The magic-object exclusion list holds this many names.
constexpr int MODELOBJ_MAX_EXCLUDED = 64;
constexpr int MODELOBJ_MAGIC_DEF_SIZE = 72;

struct ModelObj {
    DynCubeObj base;
    CubeWorld* world;
    VirModel* model;
    QTask* magicContainer;
    Matrix33 orientation;
    Matrix33 relativeOrientation;
    Vec3 relativePosition;
    AttachAnswer attach;
    Vec3 scale;
    int32_t cleared[5];
    int32_t trailing[3];  // 1, 0, 1 after reset
    int32_t registeredFlag;  // saved states: 1 when the object was filed, else 0
};

// A magic-object definition of a model (the mesh's 72-byte ATTA entry).
struct ModelMagicDef {
    char name[17];
    Vec3 position;
    Vec3 axisA;
    Vec3 axisB;
    int32_t word;
    int32_t attachWord;
};

// The create record of rigid objects, which is also the attach definition
// ModelObj_SetAttachment reads.
struct ModelObjCreateRecord {
    const char* modelName;
    CubeWorld* world;
    Vec3d position;
    Matrix33 orientation;
    int32_t attachId;
    int32_t attachWord;
    Vec3 relativePosition;
    Matrix33 relativeOrientation;
};

extern uint16_t ModelObj_Type;
void ModelObj_Register();
void ModelObj_Unregister();
uint16_t ModelObj_GetTypeID();
// The saved-state parameters (tPos, tOrientation, tRelativeOrientation,
// tRelativePos, isRegisteredInWorldHack) and the handlers that save and
// restore them; made after the object layer, freed before it goes.
void ModelObj_RegisterWorldParams();
void ModelObj_FreeWorldParams();

int ModelObj_Reset(ModelObj* object, CubeWorld* world);
VirModel* ModelObj_SetModel(VirModel* model, ModelObj* object, int keepContainer);
void ModelObj_CreateMagicObjs(ModelObj* object, QTask* parent, QTask* creator, int flag, int filed);
QTask* ModelObj_CreateMagicObj(ModelObj* object, QTask* parent, QTask* creator, const ModelMagicDef* definition,
                               int flag, int filed);
// The model's magic-object definitions (level 0's mesh): their count, and entry `index`.
int ModelObj_GetMagicDefCount(const VirModel* model);
bool ModelObj_GetMagicDef(const VirModel* model, int index, ModelMagicDef* out);
// A definition read from its 72 bytes (a model's entry, or the head of an animation's attachment).
void ModelObj_ReadMagicDef(const uint8_t* bytes, ModelMagicDef* out);

void ModelObj_ExcludeMagicObj(const char* name);
void ModelObj_ClearMagicObjExclusions();

void ModelObj_SetAttachment(ModelObj* object, const ModelObjCreateRecord* definition);
void ModelObj_StoreRelativeTransform(ModelObj* object);
void ModelObj_UpdateFromParent(ModelObj* object);

int32_t ModelObj_SelectLod(ModelObj* object);
void ModelObj_SetLodFactor(float factor);
float ModelObj_GetLodFactor();

// The mesh of level `level` of a model (NULL when there is none).
Mesh* VirModel_GetLevelMesh(const VirModel* model, int32_t level);
// The bounding radius of the model's first level; 1.0 without one.
float VirModel_GetRadius(const VirModel* model);

void RigidObj_GetMagicVertexLocal(int32_t index, Vec3* out, const ModelObj* object);
void RigidObj_GetMagicVertexWorld(int32_t index, const ModelObj* object, Vec3d* out);
// The camera-space bounding sphere handed to the mesh renderer's exclusion test;
// returns its answer (non-zero: outside the view).
int RigidObj_ExcludeFromView(const ModelObj* object, int32_t* fullyInside);
