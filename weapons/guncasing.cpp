// GunCasing: an ejected cartridge case (see guncasing.h).
#include "weapons/guncasing.h"

#include <cstring>

#include "core/objectfile.h"
#include "core/qtask.h"
#include "core/random.h"
#include "game/game.h"
#include "render/mtp.h"
#include "world/cubeworld.h"
#include "world/modelobj.h"
#include "world/objmessages.h"

uint16_t GunCasing_Type = QTASK_TYPE_UNDEFINED;

constexpr float GUNCASING_DEGREE = 0.017453292f;

uint16_t GunCasing_GetTypeID() { return GunCasing_Type; }

/*
GunCasing_Spawn: the case with its model, pose and speed. Its spin is a
small fixed turn from three random whole-degree angles, so each case
tumbles its own way.
*/
GunCasing* GunCasing_Spawn(QTask* parent, const Vec3d* position, const Vec3* velocity, const Matrix33* orientation,
                           const char* model, int32_t flag) {
    if (GunCasing_Type == QTASK_TYPE_UNDEFINED) {
        return nullptr;
    }
    GunCasing* casing = reinterpret_cast<GunCasing*>(Task_Create(GunCasing_Type, parent, nullptr));
    if (casing == nullptr) {
        return nullptr;
    }
    CubeWorld* world = Game_GetCurrentWorld();
    RigidObj_Reset(&casing->rigid, world);
    casing->rigid.model.base.obj.position = *position;
    casing->rigid.model.orientation = *orientation;
    VirModel* virModel = model != nullptr ? MTP_GetVirModel(model) : nullptr;
    if (virModel != nullptr) {
        RigidObj_SetModel(virModel, &casing->rigid);
    }
    if (flag != 0) {
        casing->rigid.model.trailing[0] = 0;
    }
    casing->velocity = *velocity;
    casing->life = GUNCASING_LIFE;
    casing->world = world;
    RandomState* random = Game_GetLevelRandom();
    const float a = static_cast<float>(Random_Next(random) & 1);
    const float b = static_cast<float>(Random_Next(random) % 5);
    const float g = static_cast<float>(Random_Next(random) % 5);
    Matrix_FromAngles(&casing->spin, a * GUNCASING_DEGREE, b * GUNCASING_DEGREE, g * GUNCASING_DEGREE);
    if (world != nullptr) {
        CubeWorld_AddAlwaysDrawn(world, &casing->rigid.model.base);
    }
    return casing;
}

// Run: falls and tumbles; gone after its 19 steps.
static void GunCasing_Run(QTask* task, void*) {
    GunCasing* casing = reinterpret_cast<GunCasing*>(task);
    if (casing->life == 0) {
        Task_Delete(task);
        return;
    }
    casing->velocity.z -= GUNCASING_GRAVITY;
    casing->life--;
    Vec3d& p = casing->rigid.model.base.obj.position;
    p.x += casing->velocity.x;
    p.y += casing->velocity.y;
    p.z += casing->velocity.z;
    Matrix33& o = casing->rigid.model.orientation;
    const int32_t counter = o.counter;
    Matrix_Multiply(o, casing->spin, &o);
    o.counter = Math_NextCounter(counter, 0);
}

// Delete: out of the world's draw list, then as any rigid object.
static void GunCasing_Delete(QTask* task, void* data) {
    GunCasing* casing = reinterpret_cast<GunCasing*>(task);
    if (casing->world != nullptr) {
        CubeWorld_RemoveAlwaysDrawn(casing->world, &casing->rigid.model.base);
        casing->world = nullptr;
    }
    TaskType_CallBaseHandler(GunCasing_Type, QTASK_EVENT_DELETE, task, data);
}

// WeaponCollisionEvaluate: a case is never hit by a shot.
static void GunCasing_WeaponCollision(QTask*, void* data) {
    WeaponCollisionRecord* record = static_cast<WeaponCollisionRecord*>(data);
    if (record != nullptr) {
        record->answer = 0;
    }
}

void GunCasing_Register() {
    GunCasing_Type = TaskType_Create(GUNCASING_POOL, sizeof(GunCasing), "GunCasing", RigidDynCubeObj_GetTypeID());
    // Short-lived (or rebuilt by the hits of a loaded game): never saved.
    TaskType_SetAllowSaveNone(GunCasing_Type);
    TaskType_SetHandlerNoArg(GunCasing_Type, QTASK_EVENT_RUN, GunCasing_Run);
    TaskType_SetHandlerNoArg(GunCasing_Type, QTASK_EVENT_DELETE, GunCasing_Delete);
    if (WeaponCollisionEvaluate_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(GunCasing_Type, WeaponCollisionEvaluate_Event, GunCasing_WeaponCollision);
    }
}

void GunCasing_DeleteType() { TaskType_DeleteAndClear(&GunCasing_Type); }
