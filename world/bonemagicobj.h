// The small types that complete the bone and rigid families: BoneMagicObj,
// a skinned magic object hung on a carrier and drawn when the carrier's
// magic-object container enters the frame; EditRigidObjAttachedToBone, an
// editor-placed rigid object that names a model and the magic vertex of
// the bone object it belongs to; SimBoneDynCubeObj, a bone object that
// carries a rigid-body record.
#pragma once

#include <cstdint>

#include "world/boneobj.h"
#include "world/physicsbody.h"
#include "world/rigidobj.h"

constexpr int BONEMAGICOBJ_NAME_SIZE = 16;

struct BoneMagicObj {
    BoneDynCubeObj bone;
    QTask* parentObject;  // the carrier
    int32_t word;
};

struct EditRigidObjAttachedToBone {
    RigidDynCubeObj rigid;
    Vec3 relativePosition;
    Matrix33 relativeOrientation;
    int32_t magicVertex;
    char modelName[BONEMAGICOBJ_NAME_SIZE];  // "*" and a name: looked up once, not found
};

struct SimBoneDynCubeObj {
    BoneDynCubeObj bone;
    PhysicsBody body;
};

extern uint16_t BoneMagicObj_Type;
extern uint16_t EditRigidObjAttachedToBone_Type;
extern uint16_t SimBoneDynCubeObj_Type;

// BoneMagicObj, published to scripts as TASKTYPE_BONEMAGICOBJ.
void BoneMagicObj_Register();
void BoneMagicObj_Unregister();
uint16_t BoneMagicObj_GetTypeID();
void EditRigidObjAttachedToBone_Register();
void EditRigidObjAttachedToBone_Unregister();
uint16_t EditRigidObjAttachedToBone_GetTypeID();
// A bone object with a rigid-body record: it binds nothing of its own.
void SimBoneDynCubeObj_Register();
void SimBoneDynCubeObj_Unregister();
uint16_t SimBoneDynCubeObj_GetTypeID();
