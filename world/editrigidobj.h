// EditRigidObj: the plain rigid model level designers place, with its
// position, orientation and model as parameters; it registers with the room
// of a building that holds it unless it is excluded from portal clipping,
// and may carry a shadow volume of its model.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "render/renderobjects.h"
#include "render/shadowvolume.h"
#include "world/rigidobj.h"

// Draw queues a placed rigid object may use.
constexpr int32_t EDITRIGIDOBJ_MIN_GROUP = 5;
constexpr int32_t EDITRIGIDOBJ_MAX_GROUP = 15;

struct EditRigidObj {
    RigidDynCubeObj rigid;          // the SectorInteriorObject part (it adds no fields yet)
    Vec3d placedPosition;           // Position
    Matrix33 placedOrientation;     // Orientation
    char modelName[16];             // Model
    int32_t renderGroup;            // RenderGroup: the draw queue
    uint8_t protectFromShadows;     // Protect from shadows
    uint8_t excludedFromPortals;    // Excluded from clipping against portals
    ShadowVolumeBuild shadow;       // the shadow volume of its model, while protected
};

extern uint16_t EditRigidObj_Type;
// The type, its handlers, its two parameter lists and TASKTYPE_EDITRIGIDOBJ;
// after SectorInteriorObject and the ModelObj saved-state parameters.
void EditRigidObj_Register();
void EditRigidObj_Unregister();
// An EditRigidObj under `parent` with the model, position and orientation, applied.
EditRigidObj* EditRigidObj_Create(QTask* parent, const char* model, const Vec3d* position,
                                  const Matrix33* orientation);
// Applies the parameters (the UpdateInternalData handler).
void EditRigidObj_Update(EditRigidObj* object);
