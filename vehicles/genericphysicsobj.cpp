// GenericPhysicsObj: loose rigid bodies.
#include "vehicles/genericphysicsobj.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "game/game.h"
#include "render/mtp.h"
#include "script/objectfile_load.h"
#include "script/script_symbols.h"
#include "weapons/explosion.h"
#include "weapons/gunshot.h"
#include "world/cubeworld.h"
#include "world/objmessages.h"
#include "world/physicsobjtype.h"

uint16_t GenericPhysicsObj_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t GENERICPHYSICSOBJ_PARAM_FLAGS = 7;
// Share of a bullet's direction vector that becomes a push.
constexpr float GENERICPHYSICSOBJ_SHOT_PUSH = 0.2f;
// An explosion pushes with this many times the mass.
constexpr float GENERICPHYSICSOBJ_BLAST_PUSH = 200.0f;
constexpr float GENERICPHYSICSOBJ_DAMPING = 0.95f;

ParamList* genericphysicsobj_params;

PhysicsObj& Body(QTask* task) { return reinterpret_cast<GenericPhysicsObj*>(task)->physics; }

float Radius(PhysicsObj& p) { return RigidObj_GetRadius(&p.rigid); }

// A world-frame vector in the body's frame.
Vec3 ToBody(const Matrix33& orientation, const Vec3& v) {
    const Matrix33& m = orientation;
    return Vec3{m.m[0] * v.x + m.m[3] * v.y + m.m[6] * v.z, m.m[1] * v.x + m.m[4] * v.y + m.m[7] * v.z,
                m.m[2] * v.x + m.m[5] * v.y + m.m[8] * v.z};
}

void Generic_OnCreate(QTask* task, void*) {
    PhysicsObj& p = Body(task);
    ModelObj& m = p.rigid.model;
    RigidObj_Reset(&p.rigid, Game_GetCurrentWorld());
    const Vec3d origin{0.0, 0.0, 0.0};
    if (m.world != nullptr) CubeWorld_Insert(&m.base, &origin, m.world, Radius(p));
    p.modelName[0] = '\0';
    PhysicsObj_InitBody(&p);
}

/*
Generic_Warn: a fault in the object's values, with the file and line of its
statement while a level loads.
*/
void Generic_Warn(const char* what, const char* name) {
    const char* file;
    int line;
    if (ObjectFile_GetLoadPlace(&file, &line)) {
        PC_Warning("Object file '%s', line %d: GenericPhysicsObj %s \"%s\"; the body stays where it is placed", file,
                   line, what, name);
    } else {
        PC_Warning("GenericPhysicsObj %s \"%s\"; the body stays where it is placed", what, name);
    }
}

/*
Generic_OnUpdateInternalData: the parameters applied. A model that is not
there is written back as "** name **" once, so that the editor shows it
missing; the object then has no model. A body without a model, or whose
model has no physics type, has no contact points and is held where it is
placed (see Generic_OnRun); both faults are reported.
*/
void Generic_OnUpdateInternalData(QTask* task, void*) {
    PhysicsObj& p = Body(task);
    ModelObj& m = p.rigid.model;
    m.orientation = p.startOrientation;
    p.modelName[sizeof(p.modelName) - 1] = '\0';
    VirModel* model = p.modelName[0] != '\0' ? MTP_GetVirModel(p.modelName) : nullptr;
    if (model != nullptr) {
        if (model != m.model) RigidObj_SetModel(model, &p.rigid);
        PhysicsObjType* type = PhysicsObjType_Find(p.modelName);
        if (type == nullptr) Generic_Warn("has no physics type for its model", p.modelName);
        PhysicsObj_SetType(&p, type);
    } else {
        if (p.modelName[0] != '\0' && p.modelName[1] != '*') {
            Generic_Warn("cannot find its model", p.modelName);
            char old[sizeof(p.modelName)];
            std::memcpy(old, p.modelName, sizeof(old));
            std::snprintf(p.modelName, sizeof(p.modelName), "** %.9s **", old);
        }
        if (m.model != nullptr) RigidObj_SetModel(nullptr, &p.rigid);
    }
    p.body.velocity = p.startSpeed;
    PhysicsMotion_SplitVelocity(&p.body);
    m.base.obj.position = p.startPosition;
    if (m.world != nullptr) CubeWorld_Move(&p.startPosition, &m.base, m.world, Radius(p));
}

/*
Generic_OnRun: one step of the body unless it rests. A body without contact
points (no model, or no physics type for it) could meet nothing and would
fall through the world for ever: it is held where it is placed instead.
*/
void Generic_OnRun(QTask* task, void*) {
    PhysicsObj& p = Body(task);
    if (p.contactCount > 0 && !PhysicsObj_IsAtRest(&p)) {
        PhysicsObj_Step(&p, PHYSICSOBJ_GRAVITY, GENERICPHYSICSOBJ_DAMPING, GENERICPHYSICSOBJ_DAMPING,
                        p.rigid.model.world, QTASK_EVENT_COLLISIONEVAL, nullptr);
    }
    Task_RunChildren(task);
}

void Generic_OnWeaponHit(QTask* task, void* data) {
    const WeaponHitInfo* hit = static_cast<const WeaponHitInfo*>(data);
    if (hit == nullptr) return;
    PhysicsObj& p = Body(task);
    Vec3 push = ToBody(p.rigid.model.orientation, hit->direction);
    push = {push.x * GENERICPHYSICSOBJ_SHOT_PUSH, push.y * GENERICPHYSICSOBJ_SHOT_PUSH,
            push.z * GENERICPHYSICSOBJ_SHOT_PUSH};
    const Vec3 centre{0.0f, 0.0f, 0.0f};
    PhysicsBody_AddForce(&p.body, &push, &centre);
    p.disturbed = 1;
}

void Generic_OnExplosionHit(QTask* task, void* data) {
    const ExplosionHitInfo* info = static_cast<const ExplosionHitInfo*>(data);
    if (info == nullptr || info->record.centre == nullptr) return;
    PhysicsObj& p = Body(task);
    const Vec3d& at = p.rigid.model.base.obj.position;
    const Vec3 away{float(at.x - info->record.centre->x), float(at.y - info->record.centre->y),
                    float(at.z - info->record.centre->z)};
    const float length = std::sqrt(away.x * away.x + away.y * away.y + away.z * away.z);
    // An explosion at the object's very centre has no direction to push in.
    if (!(length > 0.0f)) return;
    const float scale = p.body.mass * GENERICPHYSICSOBJ_BLAST_PUSH / length;
    Vec3 push = ToBody(p.rigid.model.orientation, Vec3{away.x * scale, away.y * scale, away.z * scale});
    const Vec3 centre{0.0f, 0.0f, 0.0f};
    PhysicsBody_AddForce(&p.body, &push, &centre);
    p.disturbed = 1;
}

void Generic_OnDelete(QTask* task, void*) {
    PhysicsObj& p = Body(task);
    ModelObj& m = p.rigid.model;
    p.type = nullptr;
    PhysicsBody_FreeForces(&p.body);
    if (m.world != nullptr && DynCubeObj_IsFiled(&m.base)) CubeWorld_Remove(m.world, &m.base);
}

void Generic_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = genericphysicsobj_params; }

void Generic_SetHandlerIf(uint16_t event, QTaskHandler handler) {
    if (event < QTASK_MAX_EVENTS) TaskType_SetHandler(GenericPhysicsObj_Type, event, handler);
}

}  // namespace

void GenericPhysicsObj_Register() {
    GenericPhysicsObj_Type =
        TaskType_Create(0, int32_t(sizeof(GenericPhysicsObj)), "GenericPhysicsObj", PhysicsObj_GetTypeID());
    const uint16_t type = GenericPhysicsObj_Type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, Generic_OnCreate);
    TaskType_SetHandler(type, QTASK_EVENT_RUN, Generic_OnRun);
    TaskType_SetHandler(type, QTASK_EVENT_DELETE, Generic_OnDelete);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), Generic_GetParameterList);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), Generic_OnUpdateInternalData);
    Generic_SetHandlerIf(ObjMsg_GetWeaponHitEvent(), Generic_OnWeaponHit);
    Generic_SetHandlerIf(ObjMsg_GetExplosionHitEvent(), Generic_OnExplosionHit);
    TaskType_SetAllowSaveAll(type);

    ParamList* list = ParamList_Create(6);
    const uint8_t f = GENERICPHYSICSOBJ_PARAM_FLAGS;
    ParamList_Add(list, "Position", ParamType_GetObjectPos(), int(offsetof(GenericPhysicsObj, physics.startPosition)),
                  f, nullptr);
    ParamList_Add(list, "Orientation", ParamType_GetReal32x9(),
                  int(offsetof(GenericPhysicsObj, physics.startOrientation)), f, nullptr);
    ParamList_Add(list, "Speed", ParamType_GetReal32x3(), int(offsetof(GenericPhysicsObj, physics.startSpeed)), f,
                  nullptr);
    ParamList_Add(list, "Model", ParamType_GetString16(), int(offsetof(GenericPhysicsObj, physics.modelName)), f,
                  nullptr);
    ParamList_Add(list, "Collision detection", ParamType_GetBool8(),
                  int(offsetof(GenericPhysicsObj, physics.collisionDetection)), f, nullptr);
    ParamList_Add(list, "Force Z", ParamType_GetBool8(), int(offsetof(GenericPhysicsObj, physics.forceZ)), f,
                  nullptr);
    genericphysicsobj_params = list;
    Script_RegisterIntConstant("TASKTYPE_GENERICPHYSICSOBJ", type);
}

void GenericPhysicsObj_Unregister() {
    Script_RemoveSymbol("TASKTYPE_GENERICPHYSICSOBJ");
    ParamList_Free(genericphysicsobj_params);
    genericphysicsobj_params = nullptr;
    TaskType_DeleteAndClear(&GenericPhysicsObj_Type);
}
