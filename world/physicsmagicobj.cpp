// PhysicsMagicObj: magic objects with a rigid body.
#include "world/physicsmagicobj.h"

#include <cmath>

#include "core/pc_error.h"
#include "render/mtp.h"
#include "script/script_symbols.h"
#include "world/cubeworld.h"
#include "world/magicobjconfig.h"
#include "world/magicobjcontainer.h"
#include "world/worldquery.h"

// Adds a task type on top of PhysicsObj whose objects are carried by another task. Creation builds
// the rigid object and its physics body from the carrier's record, and from then on
// UpdateMagicObj_Event sets the pose from the carrier's pose and hands the new pose on to the
// children. No handler here integrates the body. Registration has to follow that of PhysicsObj,
// whose type id it reads.
uint16_t PhysicsMagicObj_Type = QTASK_TYPE_UNDEFINED;

namespace {

// An unchecked cast: the task header has to sit at the very start of PhysicsMagicObj.
PhysicsMagicObj* AsPhysicsMagic(QTask* task) { return reinterpret_cast<PhysicsMagicObj*>(task); }

/*
PhysicsMagicObj_Create: made as a rigid object of the definition's model at
the magic point (filed, fatal when the model is missing), then attached to
its carrier as a whole; then a body of the model's physics definition.
*/
void PhysicsMagicObj_Create(QTask* task, void* data) {
    PhysicsMagicObj* object = AsPhysicsMagic(task);
    PhysicsObj* physics = &object->physics;
    const MagicObjInit* init = static_cast<const MagicObjInit*>(data);
    // Set on both paths, since PhysicsMagicObj_CollisionEval compares against it.
    object->owner = init != nullptr ? init->creator : nullptr;
    if (init == nullptr || init->world == nullptr) {
        // Without a world there is nowhere to file the object, so it is only reset.
        RigidObj_Reset(&physics->rigid, init != nullptr ? init->world : nullptr);
    } else {
        ModelObjCreateRecord record{};
        record.modelName = init->config != nullptr ? init->config->modelName : "";
        record.world = init->world;
        record.position = init->position;
        record.orientation = init->orientation;
        record.attachId = init->attachId;
        // The record starts zeroed, and a zero matrix is no rotation, so the identity has to be
        // set explicitly.
        Matrix_SetIdentity(&record.relativeOrientation);
        // This type's own create handler takes the place of the rigid object's, so that one is
        // looked up and called directly.
        QTaskHandler rigidCreate = QTask_GetHandler(QTASK_EVENT_CREATE, RigidDynCubeObj_Type);
        rigidCreate(task, &record);
        physics->rigid.model.base.drawQueue = init->drawQueue;
        ModelObj_SetAttachment(&physics->rigid.model, nullptr);
    }
    // Runs with or without a world, so that the delete handler finds an initialised body in both
    // cases.
    PhysicsObj_InitBody(physics);
    const char* modelName = init != nullptr && init->config != nullptr ? init->config->modelName : "";
    PhysicsObj_SetType(physics, PhysicsObjType_Find(modelName));
}

// Only the children run here; the object's own pose changes when its carrier sends an update.
void PhysicsMagicObj_Run(QTask* task, void*) { Task_RunChildren(task); }

// The body's forces, then the rigid object's own clean-up (filing and model).
void PhysicsMagicObj_Delete(QTask* task, void*) {
    PhysicsBody_FreeForces(&AsPhysicsMagic(task)->physics.body);
    QTaskHandler rigidDelete = QTask_GetHandler(QTASK_EVENT_DELETE, RigidDynCubeObj_Type);
    if (rigidDelete != nullptr) {
        rigidDelete(task, nullptr);
    }
}

/*
PhysicsMagicObj_Update: the carrier's pose times the relative one, moved in
the cube world with the scaled model radius; then passed on to the children.
*/
void PhysicsMagicObj_Update(QTask* task, void* data) {
    const MagicObjUpdateMessage* message = static_cast<const MagicObjUpdateMessage*>(data);
    ModelObj& m = AsPhysicsMagic(task)->physics.rigid.model;
    const Matrix33& C = *message->orientation;
    // The relative position is in the carrier's frame. For a carrier at (100,0,0) whose x axis
    // points along world y, a relative (10,0,0) ends at (100,10,0).
    Vec3 offset = Matrix_Transform(C, m.relativePosition);
    Vec3d position{message->position->x + offset.x, message->position->y + offset.y, message->position->z + offset.z};
    float radius = RigidObj_GetRadius(&AsPhysicsMagic(task)->physics.rigid);
    if (m.world != nullptr) {
        // In a world the move goes through CubeWorld_Move so the filing can follow; without one,
        // storing the position is enough.
        CubeWorld_Move(&position, &m.base, m.world, radius);
    } else {
        m.base.obj.position = position;
    }
    Matrix33 orientation{};
    Matrix_Multiply(C, m.relativeOrientation, &orientation);
    // The sum changes when either input's counter goes up: 4 and 2 give 7, then 5 and 2 give 8.
    orientation.counter = C.counter + m.relativeOrientation.counter + 1;
    m.orientation = orientation;
    // Points at this object's own stored pose, so it is built after position and orientation are
    // written. The children see this task as their carrier.
    MagicObjUpdateMessage next{&m.base.obj.position, &m.orientation, task};
    Task_SendEventToChildren(task, UpdateMagicObj_Event, &next);
}

void PhysicsMagicObj_CollisionEval(QTask* task, void* data) {
    CollisionQuery* query = static_cast<CollisionQuery*>(data);
    // The object collides neither with itself nor with its owner, so a carrier is not blocked by
    // what it carries.
    query->collides = query->asking != task && query->asking != AsPhysicsMagic(task)->owner ? 1 : 0;
}

}  // namespace

void PhysicsMagicObj_Register() {
    PhysicsMagicObj_Type =
        TaskType_Create(0, int32_t(sizeof(PhysicsMagicObj)), "PhysicsMagicObj", PhysicsObj_GetTypeID());
    uint16_t type = PhysicsMagicObj_Type;
    // The handlers are set on the fresh type id, so the type must be created first.
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, PhysicsMagicObj_Create);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_RUN, PhysicsMagicObj_Run);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, PhysicsMagicObj_Delete);
    TaskType_SetHandler(type, UpdateMagicObj_Event, PhysicsMagicObj_Update);
    TaskType_SetHandler(type, QTASK_EVENT_COLLISIONEVAL, PhysicsMagicObj_CollisionEval);
    Script_RegisterIntConstant("TASKTYPE_PHYSICSMAGICOBJ", type);
    MagicObjConfig_AddTaskTypeChoice("TASKTYPE_PHYSICSMAGICOBJ");
}

// Takes the script constant away before the type it names is deleted.
void PhysicsMagicObj_Unregister() {
    Script_RemoveSymbol("TASKTYPE_PHYSICSMAGICOBJ");
    TaskType_DeleteAndClear(&PhysicsMagicObj_Type);
}
