// Simulation points: the SimpointObjContainer and SimpointObj types.
#include "world/simpoint.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/qtask_core.h"
#include "game/game.h"
#include "render/mtp.h"
#include "world/cubeworld.h"
#include "world/rigidobj.h"
#include "core/core.h"
#include "world/worldquery.h"

// Runs short-lived model pieces in batches: a container task holds the shared settings and its
// child points hold their own velocity and remaining life. The container is created first, and
// points are then added under it, copying its model name and lifetime. On each step the container
// moves its points in one loop and only then runs them, which is when expired ones delete
// themselves. Points sit in the world's always-drawn list, so the loop writes their positions
// directly.
uint16_t SimpointObjContainer_Type = QTASK_TYPE_UNDEFINED;
uint16_t SimpointObj_Type = QTASK_TYPE_UNDEFINED;

namespace {

SimpointObj* AsPoint(QTask* task) { return reinterpret_cast<SimpointObj*>(task); }

Vec3 Row(const Matrix33& m, int r) { return Vec3{m.m[r * 3], m.m[r * 3 + 1], m.m[r * 3 + 2]}; }
void SetRow(Matrix33* m, int r, const Vec3& v) {
    m->m[r * 3] = v.x;
    m->m[r * 3 + 1] = v.y;
    m->m[r * 3 + 2] = v.z;
}

// The first row normalised, the others rebuilt from cross products.
void Simpoint_Orthonormalize(Matrix33* m) {
    // Row 0 keeps its direction, row 1 loses whatever part lies along row 0, and the old row 2 is
    // ignored. Resetting the counter matters: left above the limit, it would trigger this work on
    // every later step.
    Vec3 x = Vec3_Normalised(Row(*m, 0));
    Vec3 z = Vec3_Normalised(Vec3_Cross(x, Row(*m, 1)));
    Vec3 y = Vec3_Normalised(Vec3_Cross(z, x));
    SetRow(m, 0, x);
    SetRow(m, 1, y);
    SetRow(m, 2, z);
    m->counter = 0;
}

/*
SimpointContainer_Run: moves every point one step (damped velocity,
gravity, position, decaying spin), then lets each point count its
lifetime down; points that end delete themselves on the way.
*/
void SimpointContainer_Run(QTask* task, void*) {
    SimpointObjContainer* container = reinterpret_cast<SimpointObjContainer*>(task);
    // A container that never had a point counts as empty too. With deleteWhenEmpty set, points
    // must be added before its next run, or the flag set afterwards. The early return also stops
    // the spin from decaying while there is nothing to turn.
    if (Task_GetFirstChild(task) == nullptr) {
        if (container->deleteWhenEmpty) {
            Task_Delete(task);
        }
        return;
    }
    // Gravity carries the damping factor as well. With damping 0.5 and gravity factors 2 and 3, g
    // is 3, so a vertical velocity of 10 becomes 10 x 0.5 - 3 = 2.
    const float g = container->gravityA * container->gravityB * container->damping;
    // The spin belongs to the container and decays before use, so the first step already turns by
    // 0.99 of the given angles. A point added later starts with the spin as decayed by then.
    for (float& spin : container->spin) {
        spin *= SIMPOINT_SPIN_DECAY;
    }
    Matrix33 r;
    Matrix_FromAngles(&r, container->spin[0], container->spin[1], container->spin[2]);
    for (QTask* child = Task_GetFirstChild(task); child != nullptr; child = Task_GetNextSibling(child)) {
        if (!TaskType_IsA(child->type, SimpointObj_Type)) {
            continue;
        }
        SimpointObj* point = AsPoint(child);
        Vec3& v = point->velocity;
        v.x *= container->damping;
        v.y *= container->damping;
        v.z = v.z * container->damping - g;
        Vec3d& p = point->rigid.model.base.obj.position;
        p = {p.x + v.x, p.y + v.y, p.z + v.z};
        Matrix33& m = point->rigid.model.orientation;
        Matrix_Multiply(r, m, &m);
        if (m.counter > SIMPOINT_RENORMALIZE_COUNT) {
            Simpoint_Orthonormalize(&m);
        }
    }
    // Points run after the loop, so none is deleted while the loop walks the sibling list.
    Task_RunChildren(task);
}

void Simpoint_Create(QTask* task, void*) {
    SimpointObj* point = AsPoint(task);
    CubeWorld* world = Game_GetCurrentWorld();
    RigidObj_Reset(&point->rigid, world);
    if (world != nullptr) {
        CubeWorld_AddAlwaysDrawn(world, &point->rigid.model.base);
    }
}

void Simpoint_Delete(QTask* task, void*) {
    SimpointObj* point = AsPoint(task);
    // Uses the world stored in the model, not the current one, and must come before the base
    // handler releases the model.
    if (point->rigid.model.world != nullptr) {
        CubeWorld_RemoveAlwaysDrawn(point->rigid.model.world, &point->rigid.model.base);
    }
    // The rigid object's own Delete releases the model.
    TaskType_CallBaseHandler(SimpointObj_Type, QTASK_EVENT_DELETE, task, nullptr);
}

void Simpoint_Run(QTask* task, void*) {
    SimpointObj* point = AsPoint(task);
    // The test comes before the decrement. A lifetime of 2 counts 2, 1, 0 over two runs, and the
    // third run deletes the point, after the container has moved it once more.
    if (point->lifetimeLeft <= 0) {
        Task_Delete(task);
        return;
    }
    point->lifetimeLeft--;
}

// Answers every collision query with no collision.
void Simpoint_CollisionEval(QTask*, void* data) { static_cast<CollisionQuery*>(data)->collides = 0; }

}  // namespace

void SimpointObj_Register() {
    SimpointObjContainer_Type =
        TaskType_Create(SIMPOINT_CONTAINER_POOL, int32_t(sizeof(SimpointObjContainer)), "SimpointObjContainer",
                        QTask_GetTypeID());
    TaskType_SetHandler(SimpointObjContainer_Type, QTASK_EVENT_CREATE, QTask_Nothing);
    TaskType_SetHandlerNoArg(SimpointObjContainer_Type, QTASK_EVENT_DELETE, QTask_Nothing);
    TaskType_SetHandlerNoArg(SimpointObjContainer_Type, QTASK_EVENT_RUN, SimpointContainer_Run);
    // RigidDynCubeObj_Type must already be registered, as it is the base type here.
    SimpointObj_Type = TaskType_Create(0, int32_t(sizeof(SimpointObj)), "SimpointObj", RigidDynCubeObj_Type);
    TaskType_SetHandler(SimpointObj_Type, QTASK_EVENT_CREATE, Simpoint_Create);
    TaskType_SetHandlerNoArg(SimpointObj_Type, QTASK_EVENT_DELETE, Simpoint_Delete);
    TaskType_SetHandlerNoArg(SimpointObj_Type, QTASK_EVENT_RUN, Simpoint_Run);
    TaskType_SetHandler(SimpointObj_Type, QTASK_EVENT_COLLISIONEVAL, Simpoint_CollisionEval);
}

void SimpointObj_Unregister() {
    TaskType_DeleteAndClear(&SimpointObj_Type);
    TaskType_DeleteAndClear(&SimpointObjContainer_Type);
}

uint16_t SimpointObj_GetTypeID() { return SimpointObj_Type; }
uint16_t SimpointObjContainer_GetTypeID() { return SimpointObjContainer_Type; }

SimpointObjContainer* SimpointObjContainer_Create(const char* modelName, int32_t lifetime, const char* secondName,
                                                  float damping, float gravityA, float gravityB, const Vec3* spin,
                                                  int deleteWhenEmpty) {
    // Without an effects parent nothing would run the container or free it.
    QTask* parent = Core_GetEffectsParent();
    if (parent == nullptr || SimpointObjContainer_Type == QTASK_TYPE_UNDEFINED) {
        return nullptr;
    }
    QTask* task = Task_Create(SimpointObjContainer_Type, parent, nullptr);
    if (task == nullptr) {
        return nullptr;
    }
    SimpointObjContainer* container = reinterpret_cast<SimpointObjContainer*>(task);
    container->lifetime = lifetime;
    // Names longer than 15 characters are cut to fit, and a null name is stored as empty.
    std::snprintf(container->modelName, sizeof(container->modelName), "%s", modelName != nullptr ? modelName : "");
    std::snprintf(container->secondName, sizeof(container->secondName), "%s",
                  secondName != nullptr ? secondName : "");
    container->damping = damping;
    container->gravityA = gravityA;
    container->gravityB = gravityB;
    container->spin[0] = spin != nullptr ? spin->x : 0.0f;
    container->spin[1] = spin != nullptr ? spin->y : 0.0f;
    container->spin[2] = spin != nullptr ? spin->z : 0.0f;
    container->deleteWhenEmpty = deleteWhenEmpty != 0 ? 1 : 0;
    return container;
}

SimpointObj* SimpointObj_Create(uint16_t type, SimpointObjContainer* container, const Vec3d* position,
                                const Matrix33* orientation, const Vec3* velocity) {
    SimpointObj* point = AsPoint(Task_Create(type, &container->task, nullptr));
    ModelObj* model = &point->rigid.model;
    // An empty name means no model. When the point already holds the wanted model, clearing its
    // lightmap data is enough and the model is not set again.
    VirModel* wanted = container->modelName[0] != '\0' ? MTP_GetVirModel(container->modelName) : nullptr;
    if (model->model == wanted) {
        std::memset(point->rigid.lightmap, 0, sizeof(point->rigid.lightmap));
    } else {
        ModelObj_SetModel(wanted, model, 0);
    }
    model->base.obj.position = *position;
    model->orientation = *orientation;
    point->velocity = *velocity;
    point->lifetimeLeft = container->lifetime;
    return point;
}

void SimpointObjContainer_SetDeleteWhenEmpty(int flag, SimpointObjContainer* container) {
    container->deleteWhenEmpty = flag != 0 ? 1 : 0;
}
