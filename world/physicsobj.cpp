// PhysicsObj: rigid-body stepping of world objects against the cube world.
#include "world/physicsobj.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/mem.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "render/mesh.h"
#include "render/mtp.h"
#include "world/cubeworld.h"
#include "world/gamematerial.h"
#include "world/worldquery.h"

uint16_t PhysicsObj_Type = QTASK_TYPE_UNDEFINED;
static uint16_t physicsobj_moveEvent = QTASK_EVENT_UNDEFINED;
static uint16_t physicsobj_orientationEvent = QTASK_EVENT_UNDEFINED;
static uint16_t physicsobj_hitEvent = QTASK_EVENT_UNDEFINED;

// The default box: 2.3 m x 4.9 m x 1.5 m of mass 1000.
static const float PHYSICSOBJ_DEFAULT_MASS = 1000.0f;
static const float PHYSICSOBJ_DEFAULT_SIDES[3] = {9420.8f, 20070.4f, 6144.0f};
// Typed bodies turn a little more easily than their box.
static const float PHYSICSOBJ_INERTIA_FACTOR = 1.01f;

// ---------------------------------------------------------------------------
// Vector helpers

static Vec3 Add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
static Vec3 Scale(const Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
static float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
static Vec3 ApplyInverseInertia(const PhysicsBody& body, const Vec3& v) {
    return {v.x * body.inverseInertia[0], v.y * body.inverseInertia[1], v.z * body.inverseInertia[2]};
}
// Unit length; all zeros stay as they are.
static Vec3 Unit(const Vec3& v) {
    if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f) {
        return v;
    }
    float inv = 1.0f / std::sqrt(Dot(v, v));
    return Scale(v, inv);
}
// a bᵀ with the counter of a result derived from both.
static void MultiplyTransposed(const Matrix33& a, const Matrix33& b, Matrix33* out) {
    Matrix33 r{};
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            r.m[i * 3 + j] = a.m[i * 3] * b.m[j * 3] + a.m[i * 3 + 1] * b.m[j * 3 + 1] + a.m[i * 3 + 2] * b.m[j * 3 + 2];
        }
    }
    r.counter = Math_NextCounter(a.counter, b.counter);
    *out = r;
}

// ---------------------------------------------------------------------------
// Fields of the rigid object

static Vec3d& PhysicsObj_Position(PhysicsObj* object) { return object->rigid.model.base.obj.position; }
static Matrix33& PhysicsObj_Orientation(PhysicsObj* object) { return object->rigid.model.orientation; }

// Largest per-axis scale x the bounding radius of the model's first level (1 without one).
static float PhysicsObj_Radius(const PhysicsObj* object) {
    const ModelObj& model = object->rigid.model;
    float radius = 1.0f;
    if (model.model != nullptr && model.model->levels[0] != nullptr && model.model->levels[0]->mesh != nullptr) {
        radius = model.model->levels[0]->mesh->header.sphereRadius;
    }
    return std::max(model.scale.x, std::max(model.scale.y, model.scale.z)) * radius;
}

static bool PhysicsObj_SlotActive(const PhysicsContact& contact) { return contact.enabled && contact.inUse; }

// ---------------------------------------------------------------------------
// Set-up

void PhysicsObj_InitBody(PhysicsObj* object) {
    Matrix_SetIdentity(&object->startOrientation);
    object->startPosition = {0.0, 0.0, 0.0};
    object->startSpeed = {0.0f, 0.0f, 0.0f};
    object->type = nullptr;
    object->touchingCount = 0;
    object->disturbed = 0;
    object->collisionDetection = 1;
    object->forceZ = 0;
    for (PhysicsContact& contact : object->contacts) {
        contact.inUse = 0;
    }
    object->contactCount = 0;
    PhysicsBody_InitBoxForces(&object->body, PHYSICSOBJ_DEFAULT_MASS, PHYSICSOBJ_DEFAULT_SIDES[0],
                              PHYSICSOBJ_DEFAULT_SIDES[1], PHYSICSOBJ_DEFAULT_SIDES[2], PHYSICSOBJ_FORCE_CAPACITY);
    object->previousPosition = PhysicsObj_Position(object);
    object->previousOrientation = PhysicsObj_Orientation(object);
}

void PhysicsObj_SetType(PhysicsObj* object, PhysicsObjType* type) {
    if (type != nullptr) {
        object->type = type;
        const float* sides = PhysicsObjType_GetDimensions(type);
        PhysicsBody_InitBox(&object->body, type->mass, sides[0] * PHYSICSOBJTYPE_UNITS_PER_METRE,
                            sides[1] * PHYSICSOBJTYPE_UNITS_PER_METRE, sides[2] * PHYSICSOBJTYPE_UNITS_PER_METRE);
        for (float& inverse : object->body.inverseInertia) {
            inverse *= PHYSICSOBJ_INERTIA_FACTOR;
        }
        // The definition table holds at most 16 contacts per type.
        int count = std::clamp(type->contactCount, 0, PHYSICSOBJTYPE_MAX_CONTACTS);
        object->contactCount = count;
        for (PhysicsContact& contact : object->contacts) {
            contact.inUse = 0;
        }
        const ModelObj& model = object->rigid.model;
        for (int i = 0; i < count; i++) {
            const PhysicsContactDef& def = type->contacts[i];
            PhysicsContact& slot = object->contacts[i];
            slot.a = def.a;
            slot.b = def.b;
            slot.restitution = def.restitution;
            slot.c = def.c;
            slot.friction = def.friction;
            slot.enabled = 1;
            slot.inUse = 1;
            slot.touched = 0;
            slot.reserved = 0;
            VirModelMagicVertex vertex;
            if (VirModel_GetMagicVertex(model.model, def.magicVertex, &vertex)) {
                slot.localPosition = {vertex.x * model.scale.x, vertex.y * model.scale.y, vertex.z * model.scale.z};
            } else {
                slot.localPosition = {0.0f, 0.0f, 0.0f};
            }
        }
    } else {
        PhysicsBody_InitBox(&object->body, PHYSICSOBJ_DEFAULT_MASS, PHYSICSOBJ_DEFAULT_SIDES[0],
                            PHYSICSOBJ_DEFAULT_SIDES[1], PHYSICSOBJ_DEFAULT_SIDES[2]);
        object->contactCount = 0;
    }
    object->previousPosition = PhysicsObj_Position(object);
    object->previousOrientation = PhysicsObj_Orientation(object);
    object->touchingCount = 0;
    object->positionDelta = {0.0, 0.0, 0.0};
    Matrix_SetIdentity(&object->rotationDelta);
    object->rotationDelta.counter = 0;
    object->disturbed = 0;
    object->traceMask = -1;
}

int PhysicsObj_AddContact(PhysicsObj* object, const PhysicsContact* contact) {
    for (int slot = 0; slot < PHYSICSOBJ_MAX_CONTACTS; slot++) {
        if (!object->contacts[slot].inUse) {
            object->contacts[slot] = *contact;
            object->contacts[slot].inUse = 1;
            object->contactCount++;
            return slot;
        }
    }
    // Full: distinguishable from slot 0.
    return -1;
}

void PhysicsObj_RemoveContact(PhysicsObj* object, int slot) {
    if (slot < 0 || slot >= PHYSICSOBJ_MAX_CONTACTS || !object->contacts[slot].inUse) {
        return;
    }
    object->contacts[slot].inUse = 0;
    object->contactCount--;
}

// ---------------------------------------------------------------------------
// Contact responses

int PhysicsObj_ClassifyContact(const PhysicsBody* body, const Vec3* offset, const Vec3* normal, float* normalSpeed) {
    float vn = Dot(PhysicsMotion_PointVelocity(body, offset), *normal);
    *normalSpeed = vn;
    if (vn > 1.0f) {
        return 0;
    }
    return vn <= -1.0f ? 2 : 1;
}

/*
PhysicsObj_ContactImpulse: the impulse along n that turns the point's
normal speed vn into -e vn, applied at the offset; then whatever velocity
still runs into the surface is taken off.
*/
void PhysicsObj_ContactImpulse(PhysicsBody* body, const Matrix33* orientation, const Vec3* offset,
                               const Vec3* normal, float normalSpeed, float restitution) {
    const Matrix33& m = *orientation;
    const Vec3& r = *offset;
    const Vec3& n = *normal;
    Vec3 w = Matrix_Transform(m, ApplyInverseInertia(*body, PhysicsBody_MulTransposed(m, PhysicsBody_Cross(r, n))));
    float j = -(1.0f + restitution) * normalSpeed / (Dot(n, PhysicsBody_Cross(w, r)) + body->inverseMass);
    Vec3 impulse = Scale(n, j);
    body->angularMomentum = Add(body->angularMomentum, PhysicsBody_MulTransposed(m, PhysicsBody_Cross(r, impulse)));
    body->angularVelocity = Matrix_Transform(m, ApplyInverseInertia(*body, body->angularMomentum));
    body->velocity = Add(body->velocity, Scale(impulse, body->inverseMass));
    PhysicsMotion_SplitVelocity(body);
    Vec3 unit = Unit(n);
    float into = Dot(unit, body->velocity);
    if (into < 0.0f) {
        body->velocity = Add(body->velocity, Scale(unit, -into));
        PhysicsMotion_SplitVelocity(body);
    }
}

/*
PhysicsObj_ContactFriction: slows the sliding across the surface by at most
friction x the normal load |g n.z|; the spin is damped once more.
*/
void PhysicsObj_ContactFriction(PhysicsBody* body, const Vec3* normal, float gravity, float friction,
                                float angularDamping) {
    const Vec3& n = *normal;
    float load = std::fabs(gravity * n.z);
    if (load == 0.0f) {
        return;
    }
    Vec3 t = PhysicsBody_Cross(body->direction, n);
    float length = std::sqrt(Dot(t, t));
    Vec3 against{0.0f, 0.0f, 0.0f};
    if (length >= 0.00001f) {
        against = PhysicsBody_Cross(Scale(t, 1.0f / length), n);
    }
    float sliding = std::fabs(Dot(against, body->velocity));
    float change = std::min(friction * load, sliding);
    body->velocity = Add(body->velocity, Scale(against, change));
    PhysicsMotion_SplitVelocity(body);
    body->angularMomentum = Scale(body->angularMomentum, angularDamping);
}

void PhysicsObj_SlotImpulse(PhysicsObj* object, int slot, const Vec3* offset, const Vec3* normal, float normalSpeed) {
    PhysicsObj_ContactImpulse(&object->body, &PhysicsObj_Orientation(object), offset, normal, normalSpeed,
                              object->contacts[slot].restitution);
}

void PhysicsObj_SlotFriction(PhysicsObj* object, int slot, const Vec3* normal, float gravity, float angularDamping) {
    PhysicsObj_ContactFriction(&object->body, normal, gravity, object->contacts[slot].friction, angularDamping);
}

// ---------------------------------------------------------------------------
// The step

int PhysicsObj_Integrate(PhysicsObj* object, float gravity, float linearDamping, float angularDamping) {
    Matrix33& m = PhysicsObj_Orientation(object);
    // Without a type (the default box) the body's own mass carries the weight.
    float mass = object->type != nullptr ? object->type->mass : object->body.mass;
    Vec3 weight = PhysicsBody_MulTransposed(m, Vec3{0.0f, 0.0f, -gravity * mass});
    Vec3 centre{0.0f, 0.0f, 0.0f};
    PhysicsBody_AddForce(&object->body, &weight, &centre);
    int rotated = PhysicsBody_Integrate(&object->body, &m);
    object->body.angularMomentum = Scale(object->body.angularMomentum, angularDamping);
    object->body.velocity = Scale(object->body.velocity, linearDamping);
    PhysicsMotion_SplitVelocity(&object->body);
    return rotated;
}

/*
PhysicsObj_CollideContacts: sweeps every active contact point along its own
velocity for one step, all in one trace, and resolves the first sweep (in
slot order) that runs into something. A hit object that answers
PhysicsObjHit with non-zero is passed through; a later sweep that hits no
object after such an answer is resolved and then quartered.
*/
int PhysicsObj_CollideContacts(PhysicsObj* object, float gravity, float angularDamping, CubeWorld* world,
                               uint16_t filterEvent, void* filterRecord) {
    if (object->contactCount == 0) {
        return 0;
    }
    const Matrix33& m = PhysicsObj_Orientation(object);
    const Vec3d& position = PhysicsObj_Position(object);
    Vec3d starts[PHYSICSOBJ_MAX_CONTACTS];
    Vec3d ends[PHYSICSOBJ_MAX_CONTACTS];
    Vec3 offsets[PHYSICSOBJ_MAX_CONTACTS];
    Vec3 velocities[PHYSICSOBJ_MAX_CONTACTS];
    int slots[PHYSICSOBJ_MAX_CONTACTS];
    int count = 0;
    for (int slot = 0; slot < PHYSICSOBJ_MAX_CONTACTS; slot++) {
        PhysicsContact& contact = object->contacts[slot];
        if (!PhysicsObj_SlotActive(contact)) {
            continue;
        }
        contact.touched = 0;
        Vec3 r = Matrix_Transform(m, contact.localPosition);
        Vec3 v = PhysicsMotion_PointVelocity(&object->body, &r);
        starts[count] = {position.x + r.x, position.y + r.y, position.z + r.z};
        ends[count] = {starts[count].x + v.x, starts[count].y + v.y, starts[count].z + v.z};
        offsets[count] = r;
        velocities[count] = v;
        slots[count] = slot;
        count++;
    }
    if (count == 0) {
        return 0;
    }
    object->touchingCount = 0;
    TraceResult results[PHYSICSOBJ_MAX_CONTACTS];
    std::memset(results, 0, sizeof(results));
    World_TraceLines(world, starts, ends, results, count, filterEvent, filterRecord,
                     static_cast<uint32_t>(object->traceMask));
    int32_t answered = 0;
    for (int i = 0; i < count; i++) {
        TraceResult& result = results[i];
        if (!result.hit) {
            continue;
        }
        bool hard = result.frontMaterial != nullptr && result.frontMaterial->value2 != 0.0f;
        if (result.object != nullptr) {
            PhysicsObjHitMessage message{object, &result, 0};
            if (physicsobj_hitEvent < QTASK_MAX_EVENTS &&
                QTask_GetHandler(physicsobj_hitEvent, result.object->type) != nullptr) {
                Task_SendEvent(result.object, physicsobj_hitEvent, &message);
            }
            answered = message.answer;
            if (answered != 0) {
                result.hit = 0;
                continue;
            }
        }
        const Vec3& v = velocities[i];
        if (!hard && !(result.distance < std::sqrt(static_cast<double>(Dot(v, v))) + 40.96)) {
            result.hit = 0;
            continue;
        }
        PhysicsContact& contact = object->contacts[slots[i]];
        contact.hitDistance = static_cast<float>(result.distance);
        Vec3 n = Unit(result.normal);
        contact.hitNormal = n;
        float vn;
        int kind = PhysicsObj_ClassifyContact(&object->body, &offsets[i], &n, &vn);
        if (kind == 0) {
            continue;
        }
        object->touchingCount++;
        contact.touched = 1;
        PhysicsObj_SlotImpulse(object, slots[i], &offsets[i], &n, vn);
        PhysicsObj_SlotFriction(object, slots[i], &n, gravity, angularDamping);
        if (result.object == nullptr && answered != 0) {
            object->body.velocity = Scale(object->body.velocity, 0.25f);
            PhysicsMotion_SplitVelocity(&object->body);
        }
        return kind;
    }
    return 0;
}

/*
PhysicsObj_CollideWorld: a probe falls from 2048 units above each contact
point down to the point; the deepest point below the ground lifts the body
by its depth, and velocity into a probed surface is taken off.
*/
int PhysicsObj_CollideWorld(PhysicsObj* object, CubeWorld* world, Vec3d* newPosition, uint16_t filterEvent,
                            void* filterRecord) {
    const Matrix33& m = PhysicsObj_Orientation(object);
    const Vec3d& position = PhysicsObj_Position(object);
    Vec3d starts[PHYSICSOBJ_MAX_CONTACTS];
    double offsets[PHYSICSOBJ_MAX_CONTACTS];
    int count = 0;
    for (const PhysicsContact& contact : object->contacts) {
        if (!PhysicsObj_SlotActive(contact)) {
            continue;
        }
        Vec3 r = Matrix_Transform(m, contact.localPosition);
        starts[count] = {position.x + r.x, position.y + r.y, position.z + r.z + PHYSICSOBJ_PROBE_HEIGHT};
        offsets[count] = -PHYSICSOBJ_PROBE_HEIGHT;
        count++;
    }
    if (count == 0) {
        return 0;
    }
    TraceResult results[PHYSICSOBJ_MAX_CONTACTS];
    std::memset(results, 0, sizeof(results));
    // A vertical batch holds fewer points than a body has contacts: probe in batches.
    for (int first = 0; first < count; first += WORLDQUERY_MAX_VERTICAL) {
        int batch = std::min(count - first, WORLDQUERY_MAX_VERTICAL);
        World_TraceVertical(world, &results[first], &starts[first], batch, &offsets[first], filterEvent, filterRecord,
                            static_cast<uint32_t>(object->traceMask));
    }
    double depth = 0.0;
    Vec3& velocity = object->body.velocity;
    for (int i = 0; i < count; i++) {
        const TraceResult& result = results[i];
        if (!result.hit) {
            continue;
        }
        depth = std::max(depth, PHYSICSOBJ_PROBE_HEIGHT - (starts[i].z - result.point.z));
        float into = Dot(result.normal, velocity);
        if (into < 0.0f) {
            velocity = Add(velocity, Scale(result.normal, -into));
        }
    }
    newPosition->z += depth;
    return depth > 0.0 ? 1 : 0;
}

void PhysicsObj_Step(PhysicsObj* object, float gravity, float linearDamping, float angularDamping,
                     CubeWorld* world, uint16_t filterEvent, void* filterRecord) {
    Vec3d newPosition = PhysicsObj_Position(object);
    Matrix33& m = PhysicsObj_Orientation(object);
    const Matrix33 before = m;
    PhysicsObj_Integrate(object, gravity, linearDamping, angularDamping);
    if (object->collisionDetection == 1) {
        PhysicsObj_CollideContacts(object, gravity, angularDamping, world, filterEvent, filterRecord);
    }
    PhysicsBody& body = object->body;
    if (object->forceZ == 1) {
        body.velocity.z = 0.0f;
        PhysicsMotion_SplitVelocity(&body);
    }
    if (body.speed > PHYSICSOBJ_MIN_TRANSLATION) {
        newPosition.x += body.velocity.x;
        newPosition.y += body.velocity.y;
        newPosition.z += body.velocity.z;
    }
    if (object->forceZ == 1) {
        // Keep the tilt: the third row from before the step, the others rebuilt around it.
        Vec3 up{before.m[6], before.m[7], before.m[8]};
        Vec3 row1{m.m[3], m.m[4], m.m[5]};
        Vec3 row0 = PhysicsBody_Cross(row1, up);
        row1 = PhysicsBody_Cross(up, row0);
        const Vec3 rows[3] = {row0, row1, up};
        for (int i = 0; i < 3; i++) {
            m.m[i * 3] = rows[i].x;
            m.m[i * 3 + 1] = rows[i].y;
            m.m[i * 3 + 2] = rows[i].z;
        }
    }
    PhysicsObj_CollideWorld(object, world, &newPosition, filterEvent, filterRecord);
    CubeWorld_Move(&newPosition, &object->rigid.model.base, world, PhysicsObj_Radius(object));
    const Vec3d& position = PhysicsObj_Position(object);
    object->positionDelta = {position.x - object->previousPosition.x, position.y - object->previousPosition.y,
                             position.z - object->previousPosition.z};
    MultiplyTransposed(m, object->previousOrientation, &object->rotationDelta);
    object->previousPosition = position;
    object->previousOrientation = m;
    DynCubeObj_UpdateAttachments(&object->rigid.model.base.obj.task, object->rigid.model.magicContainer,
                                 UpdateAttachment_Event);
}

int PhysicsObj_IsAtRest(PhysicsObj* object) {
    uint8_t disturbed = object->disturbed;
    object->disturbed = 0;
    // A body without a type has no rest thresholds: it never settles.
    if (object->type == nullptr) {
        return 0;
    }
    const PhysicsBody& body = object->body;
    float spin = Dot(body.angularVelocity, body.angularVelocity);
    return object->touchingCount > 0 && disturbed == 0 && body.forceCount == 0 && body.speed < object->type->restSpeed &&
                   spin < object->type->restSpin
               ? 1
               : 0;
}

void PhysicsObj_SendMove(PhysicsObj* object, int32_t value, int16_t value16) {
    CubeWorld* world = object->rigid.model.world;
    if (world == nullptr) {
        return;
    }
    double r = PhysicsObj_Radius(object);
    const Vec3d& p = PhysicsObj_Position(object);
    const Vec3d& q = object->previousPosition;
    Vec3d lo{std::min(p.x, q.x) - r, std::min(p.y, q.y) - r, std::min(p.z, q.z) - r};
    Vec3d hi{std::max(p.x, q.x) + r, std::max(p.y, q.y) + r, std::max(p.z, q.z) + r};
    PhysicsObjMoveMessage message{object, value, value16};
    CubeWorld_QueryBox(world, &lo, physicsobj_moveEvent, &message, &hi, WORLDQUERY_MASK_OBJECTS);
}

// ---------------------------------------------------------------------------
// Handlers

static void PhysicsObj_CreateHandler(QTask*, void*) { PC_Fatal("PhysicsObj create handler must be overloaded"); }
static void PhysicsObj_RunHandler(QTask*, void*) { PC_Fatal("PhysicsObj run handler must be overloaded"); }
static void PhysicsObj_DeleteHandler(QTask*, void*) { PC_Fatal("PhysicsObj delete handler must be overloaded"); }

static void PhysicsObj_CollisionEvalHandler(QTask* task, void* data) {
    CollisionQuery* query = static_cast<CollisionQuery*>(data);
    query->collides = query->asking != task ? 1 : 0;
}

// How a rider at the message's point was carried since the previous pose.
static void PhysicsObj_UpdateOrientationHandler(QTask* task, void* data) {
    PhysicsObj* object = reinterpret_cast<PhysicsObj*>(task);
    PhysicsObjOrientationQuery* query = static_cast<PhysicsObjOrientationQuery*>(data);
    const Vec3d& position = PhysicsObj_Position(object);
    const Vec3d& previous = object->previousPosition;
    const Matrix33& m = PhysicsObj_Orientation(object);
    Vec3d q{query->point->x - previous.x, query->point->y - previous.y, query->point->z - previous.z};
    Vec3 local = PhysicsBody_MulTransposed(object->previousOrientation,
                                    Vec3{static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z)});
    Vec3 turned = Matrix_Transform(m, local);
    query->displacement = {position.x - previous.x + turned.x - q.x, position.y - previous.y + turned.y - q.y,
                           position.z - previous.z + turned.z - q.z};
    MultiplyTransposed(m, object->previousOrientation, &query->rotation);
}

static void PhysicsObj_TypeDeleteHandler(QTask*, void* data) {
    PhysicsObjType* type = static_cast<PhysicsObjTypeDeleteRecord*>(data)->type;
    if (type->parameters != nullptr) {
        Mem_Free(type->parameters);
        type->parameters = nullptr;
    }
}

void PhysicsObj_Register() {
    PhysicsObj_Type = TaskType_Create(0, sizeof(PhysicsObj), "PhysicsObj", RigidDynCubeObj_Type);
    physicsobj_moveEvent = TaskEvent_Create(QTask_GetTypeID(), "PhysicsObjMove");
    physicsobj_orientationEvent = TaskEvent_Create(QTask_GetTypeID(), "PhysicsObjUpdateOrientation");
    physicsobj_hitEvent = TaskEvent_Create(QTask_GetTypeID(), "PhysicsObjHit");
    TaskType_SetHandler(PhysicsObj_Type, QTASK_EVENT_CREATE, PhysicsObj_CreateHandler);
    TaskType_SetHandlerNoArg(PhysicsObj_Type, QTASK_EVENT_RUN, PhysicsObj_RunHandler);
    TaskType_SetHandlerNoArg(PhysicsObj_Type, QTASK_EVENT_DELETE, PhysicsObj_DeleteHandler);
    TaskType_SetHandler(PhysicsObj_Type, QTASK_EVENT_COLLISIONEVAL, PhysicsObj_CollisionEvalHandler);
    TaskType_SetHandler(PhysicsObj_Type, physicsobj_orientationEvent, PhysicsObj_UpdateOrientationHandler);
    if (PhysicsObjTypeDelete_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(PhysicsObj_Type, PhysicsObjTypeDelete_Event, PhysicsObj_TypeDeleteHandler);
    }
}

void PhysicsObj_Unregister() {
    TaskType_DeleteAndClear(&PhysicsObj_Type);
    TaskEvent_DeleteAndClear(&physicsobj_hitEvent);
    TaskEvent_DeleteAndClear(&physicsobj_orientationEvent);
    TaskEvent_DeleteAndClear(&physicsobj_moveEvent);
}

uint16_t PhysicsObj_GetTypeID() { return PhysicsObj_Type; }
uint16_t PhysicsObj_GetMoveEvent() { return physicsobj_moveEvent; }
uint16_t PhysicsObj_GetUpdateOrientationEvent() { return physicsobj_orientationEvent; }
uint16_t PhysicsObj_GetHitEvent() { return physicsobj_hitEvent; }
