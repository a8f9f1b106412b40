// PhysicsObj: the abstract world object that moves as a rigid body. It adds
// to a rigid object a motion state, its physics object type, up to 22
// contact points and the pose of the previous step. A step integrates
// gravity and the gathered forces, resolves together every contact point
// that runs into the world (each point swept along its own velocity),
// moves the body, lifts it out of the ground by vertical probes at its
// contact points where they end the step, refiles it and updates what is
// attached to it.
//
// Derived types call PhysicsObj_InitBody when created, PhysicsObj_SetType
// to apply a definition, PhysicsObj_IsAtRest and then PhysicsObj_Step once
// per simulation step from their run handler, and PhysicsBody_FreeForces
// when deleted. Quantities are per simulation step.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "world/cubeworld.h"
#include "world/worldquery.h"
#include "world/physicsbody.h"
#include "world/physicsobjtype.h"
#include "world/rigidobj.h"

struct CubeWorld;
struct TraceResult;

constexpr int PHYSICSOBJ_MAX_CONTACTS = 22;
constexpr int PHYSICSOBJ_FORCE_CAPACITY = 32;
// A contact point bounces only when its rebound is faster than this (1 cm
// per step): slower rebounds would keep a landed body hopping in place.
constexpr float PHYSICSOBJ_MIN_REBOUND = 40.96f;
// Height above a contact point from which the ground probes start.
constexpr double PHYSICSOBJ_PROBE_HEIGHT = 2048.0;
// How far back along its path a contact point's sweep starts: a point lying
// on a surface, or sunk into it by less, still meets it.
constexpr float PHYSICSOBJ_CONTACT_SKIN = 40.96f;
// A body rests only on this many touching points (or all it has, when fewer).
constexpr int PHYSICSOBJ_REST_POINTS = 3;
// A face lies flat on a surface when the surface's normal is along the body's
// axis to within about a degree.
constexpr float PHYSICSOBJ_FLAT_COSINE = 0.99985f;
// The turn (radians per step) that tips a body standing still on an edge or
// a corner off its balance.
constexpr float PHYSICSOBJ_TIP_SPIN = 0.005f;
// Passes of the contact solver over the points touched in one step; it
// stops sooner once a pass changes no speed by more than a thousandth.
constexpr int PHYSICSOBJ_SOLVER_PASSES = 24;
// A body whose contact points include the eight corners of the box they
// span is that box: besides its points, its edges and faces meet the world,
// at points laid over its surface at most this far apart (0.25 m), and at
// most this many divisions a side.
constexpr float PHYSICSOBJ_HULL_SPACING = 1024.0f;
constexpr int PHYSICSOBJ_HULL_DIVISIONS = 4;
// The surface points of a box of that many divisions a side.
constexpr int PHYSICSOBJ_MAX_HULL_POINTS =
    (PHYSICSOBJ_HULL_DIVISIONS + 1) * (PHYSICSOBJ_HULL_DIVISIONS + 1) * (PHYSICSOBJ_HULL_DIVISIONS + 1) -
    (PHYSICSOBJ_HULL_DIVISIONS - 1) * (PHYSICSOBJ_HULL_DIVISIONS - 1) * (PHYSICSOBJ_HULL_DIVISIONS - 1);
// The lines between neighbouring surface points along the box's faces: an
// edge of the world that crosses a face between its points meets one.
constexpr int PHYSICSOBJ_MAX_HULL_LINES =
    3 * PHYSICSOBJ_HULL_DIVISIONS * (4 * PHYSICSOBJ_HULL_DIVISIONS);
// Sweeps of one contact pass: the contact slots, the box's surface points
// and its face lines.
constexpr int PHYSICSOBJ_MAX_SWEEPS =
    PHYSICSOBJ_MAX_CONTACTS + PHYSICSOBJ_MAX_HULL_POINTS + PHYSICSOBJ_MAX_HULL_LINES;
// The gravity and damping factors the derived types pass.
constexpr float PHYSICSOBJ_GRAVITY = 44.600887f;

struct PhysicsContact {
    int32_t a;               // carried for derived types
    int32_t b;
    float restitution;       // bounce factor of the contact impulse
    Vec3 localPosition;      // body frame, from the object origin
    uint8_t enabled;         // takes part in the contact pass and the ground probes
    uint8_t inUse;
    uint8_t touched;         // touched something in the last contact pass
    float c;                 // carried for derived types
    float friction;
    Vec3 hitNormal;          // of the last surface touched
    float hitDistance;       // along the sweep to it
    int32_t reserved;
};

struct PhysicsObj {
    RigidDynCubeObj rigid;
    PhysicsBody body;
    char modelName[16];               // for derived types
    Vec3d startPosition;              // for derived types
    Vec3 startSpeed;
    Matrix33 startOrientation;
    PhysicsObjType* type;             // NULL until one is applied
    int32_t touchingCount;            // points that touched in the last contact pass
    int32_t traceMask;                // of this body's world traces; -1 after PhysicsObj_SetType
    PhysicsContact contacts[PHYSICSOBJ_MAX_CONTACTS];
    int32_t contactCount;
    uint8_t disturbed;                // set from outside the step; cleared by PhysicsObj_IsAtRest
    Matrix33 previousOrientation;
    Vec3d previousPosition;
    uint8_t collisionDetection;       // 1: the contact pass runs
    uint8_t forceZ;                   // 1: keeps its tilt and moves horizontally only
    Matrix33 rotationDelta;           // orientation x transpose of the previous one, last step
    Vec3d positionDelta;              // position - previous position, last step
    uint8_t hull;                     // 1: its points span a box, whose surface took part in the last pass
    uint8_t supported;                // a box's centre stood within what it touched in the last pass
};

// PhysicsObjHit data, sent to the object a contact sweep hit; a non-zero
// answer cancels that hit.
struct PhysicsObjHitMessage {
    PhysicsObj* object;
    TraceResult* result;
    int32_t answer;
};
// PhysicsObjMove data.
struct PhysicsObjMoveMessage {
    PhysicsObj* object;
    int32_t value;
    int16_t value16;
};
// PhysicsObjUpdateOrientation data: how a rider standing at the point was
// moved since the previous pose was stored.
struct PhysicsObjOrientationQuery {
    const Vec3d* point;
    Vec3d displacement;
    Matrix33 rotation;
};

void PhysicsObj_Register();
void PhysicsObj_Unregister();
uint16_t PhysicsObj_GetTypeID();
uint16_t PhysicsObj_GetMoveEvent();
uint16_t PhysicsObj_GetUpdateOrientationEvent();
uint16_t PhysicsObj_GetHitEvent();
extern uint16_t PhysicsObj_Type;

void PhysicsObj_InitBody(PhysicsObj* object);
// NULL gives the default box (2.3 x 4.9 x 1.5 m, 1000) and keeps the stored type.
void PhysicsObj_SetType(PhysicsObj* object, PhysicsObjType* type);
int PhysicsObj_Integrate(PhysicsObj* object, float gravity, float linearDamping, float angularDamping);
void PhysicsObj_Step(PhysicsObj* object, float gravity, float linearDamping, float angularDamping,
                     CubeWorld* world, uint16_t filterEvent, void* filterRecord);
// 0, or 2 / 1 for a hard / soft contact resolved (at most one per pass).
int PhysicsObj_CollideContacts(PhysicsObj* object, float gravity, float angularDamping, CubeWorld* world,
                               uint16_t filterEvent, void* filterRecord);
// Lifts the new position by the deepest contact point below the ground; 1 when lifted.
int PhysicsObj_CollideWorld(PhysicsObj* object, CubeWorld* world, Vec3d* newPosition, uint16_t filterEvent,
                            void* filterRecord);
int PhysicsObj_IsAtRest(PhysicsObj* object);
// The slot used, or -1 when all 22 are in use.
int PhysicsObj_AddContact(PhysicsObj* object, const PhysicsContact* contact);
void PhysicsObj_RemoveContact(PhysicsObj* object, int slot);
void PhysicsObj_ContactImpulse(PhysicsBody* body, const Matrix33* orientation, const Vec3* offset,
                               const Vec3* normal, float normalSpeed, float restitution);
void PhysicsObj_ContactFriction(PhysicsBody* body, const Vec3* normal, float gravity, float friction,
                                float angularDamping);
void PhysicsObj_SlotImpulse(PhysicsObj* object, int slot, const Vec3* offset, const Vec3* normal, float normalSpeed);
void PhysicsObj_SlotFriction(PhysicsObj* object, int slot, const Vec3* normal, float gravity, float angularDamping);
// vn = point velocity . n; 0 when leaving (vn > 1), 2 when vn <= -1, else 1.
int PhysicsObj_ClassifyContact(const PhysicsBody* body, const Vec3* offset, const Vec3* normal, float* normalSpeed);
void PhysicsObj_SendMove(PhysicsObj* object, int32_t value, int16_t value16);
