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
static Vec3 ApplyInverseInertia(const PhysicsBody& body, const Vec3& v) {
    return {v.x * body.inverseInertia[0], v.y * body.inverseInertia[1], v.z * body.inverseInertia[2]};
}
// Unit length; all zeros stay as they are.
static Vec3 Unit(const Vec3& v) {
    if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f) {
        return v;
    }
    float inv = 1.0f / std::sqrt(Vec3_Dot(v, v));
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

// Largest per-axis scale x how far the model's first level reaches from the
// origin (1 without one): the body is filed and its moves are told about its
// position, so a model whose sphere lies off the origin needs its reach.
static float PhysicsObj_Radius(const PhysicsObj* object) {
    return RigidObj_GetRadius(&object->rigid);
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
    object->hull = 0;
    object->supported = 0;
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
    object->hull = 0;
    object->supported = 0;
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
    float vn = Vec3_Dot(PhysicsMotion_PointVelocity(body, offset), *normal);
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
    float j = -(1.0f + restitution) * normalSpeed / (Vec3_Dot(n, PhysicsBody_Cross(w, r)) + body->inverseMass);
    Vec3 impulse = Scale(n, j);
    body->angularMomentum = Add(body->angularMomentum, PhysicsBody_MulTransposed(m, PhysicsBody_Cross(r, impulse)));
    body->angularVelocity = Matrix_Transform(m, ApplyInverseInertia(*body, body->angularMomentum));
    body->velocity = Add(body->velocity, Scale(impulse, body->inverseMass));
    PhysicsMotion_SplitVelocity(body);
    Vec3 unit = Unit(n);
    float into = Vec3_Dot(unit, body->velocity);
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
    float length = std::sqrt(Vec3_Dot(t, t));
    Vec3 against{0.0f, 0.0f, 0.0f};
    if (length >= 0.00001f) {
        against = PhysicsBody_Cross(Scale(t, 1.0f / length), n);
    }
    float sliding = std::fabs(Vec3_Dot(against, body->velocity));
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

// A contact point touched in the contact pass, with what the solver needs.
// The slot of a touch where a box's face line met the world.
static const int PHYSICSOBJ_LINE_TOUCH = -2;
// A surface bears a body up when its normal rises at least this much (a
// slope of 84 degrees at most); steeper ones it only leans on.
static const float PHYSICSOBJ_SUPPORT_NORMAL_Z = 0.1f;

struct PhysicsObjTouch {
    int slot;          // -1: a point of a box's surface
    Vec3 offset;       // world frame, from the centre of mass
    Vec3 normal;       // unit
    Vec3 tangent[2];   // unit, across the normal and each other
    float target;      // the normal speed the point is to leave with, at least
    float friction;    // of the slot
    float mass;        // 1 / the point's resistance to an impulse along the normal
    float tangentMass[2];
    float impulse;     // accumulated, never below 0: a surface pushes, it never pulls
    float tangentImpulse[2];  // accumulated, within friction x impulse
};

// 1 / the resistance of a point at r to an impulse along the unit d.
static float PhysicsObj_PointMass(const PhysicsBody& body, const Matrix33& m, const Vec3& r, const Vec3& d) {
    Vec3 w = Matrix_Transform(m, ApplyInverseInertia(body, PhysicsBody_MulTransposed(m, PhysicsBody_Cross(r, d))));
    float k = body.inverseMass + Vec3_Dot(d, PhysicsBody_Cross(w, r));
    return k > 0.0f ? 1.0f / k : 0.0f;
}

static void PhysicsObj_ApplyImpulse(PhysicsBody* body, const Matrix33& m, const Vec3& r, const Vec3& impulse) {
    body->angularMomentum = Add(body->angularMomentum, PhysicsBody_MulTransposed(m, PhysicsBody_Cross(r, impulse)));
    body->angularVelocity = Matrix_Transform(m, ApplyInverseInertia(*body, body->angularMomentum));
    body->velocity = Add(body->velocity, Scale(impulse, body->inverseMass));
}

/*
PhysicsObj_SolveContacts: impulses at every touched point until none of them
still runs into its surface faster than its target. Each pass gives each
point the impulse that brings its normal speed to the target, the sum at a
point held at zero or more, then the friction impulse that stops its
sliding, held within the slot's friction times that sum (Coulomb's law at
the point). Points share the load the way the body's mass and inertia make
them: a box landing flat stays flat, one landing on a corner turns about
it, one overhanging an edge pivots over it.
*/
static void PhysicsObj_SolveContacts(PhysicsBody* body, const Matrix33& m, PhysicsObjTouch* touches, int count) {
    body->angularVelocity = Matrix_Transform(m, ApplyInverseInertia(*body, body->angularMomentum));
    for (int i = 0; i < count; i++) {
        PhysicsObjTouch& t = touches[i];
        t.mass = PhysicsObj_PointMass(*body, m, t.offset, t.normal);
        // Any axis not along the normal gives the first tangent.
        Vec3 other = std::fabs(t.normal.x) < 0.6f ? Vec3{1.0f, 0.0f, 0.0f} : Vec3{0.0f, 1.0f, 0.0f};
        t.tangent[0] = Unit(PhysicsBody_Cross(t.normal, other));
        t.tangent[1] = PhysicsBody_Cross(t.normal, t.tangent[0]);
        for (int a = 0; a < 2; a++) {
            t.tangentMass[a] = PhysicsObj_PointMass(*body, m, t.offset, t.tangent[a]);
            t.tangentImpulse[a] = 0.0f;
        }
        t.impulse = 0.0f;
    }
    for (int pass = 0; pass < PHYSICSOBJ_SOLVER_PASSES; pass++) {
        float largest = 0.0f;
        for (int i = 0; i < count; i++) {
            PhysicsObjTouch& t = touches[i];
            float vn = Vec3_Dot(PhysicsMotion_PointVelocity(body, &t.offset), t.normal);
            float total = std::max(t.impulse + (t.target - vn) * t.mass, 0.0f);
            float j = total - t.impulse;
            t.impulse = total;
            if (j != 0.0f) {
                PhysicsObj_ApplyImpulse(body, m, t.offset, Scale(t.normal, j));
                largest = std::max(largest, std::fabs(j * body->inverseMass));
            }
            // Friction: the tangential impulse that stops the point, within the cone.
            Vec3 v = PhysicsMotion_PointVelocity(body, &t.offset);
            float wanted[2];
            for (int a = 0; a < 2; a++) {
                wanted[a] = t.tangentImpulse[a] - Vec3_Dot(v, t.tangent[a]) * t.tangentMass[a];
            }
            float limit = t.friction * t.impulse;
            float length = std::sqrt(wanted[0] * wanted[0] + wanted[1] * wanted[1]);
            if (length > limit) {
                float s = length > 0.0f ? limit / length : 0.0f;
                wanted[0] *= s;
                wanted[1] *= s;
            }
            Vec3 impulse = Add(Scale(t.tangent[0], wanted[0] - t.tangentImpulse[0]),
                               Scale(t.tangent[1], wanted[1] - t.tangentImpulse[1]));
            t.tangentImpulse[0] = wanted[0];
            t.tangentImpulse[1] = wanted[1];
            if (impulse.x != 0.0f || impulse.y != 0.0f || impulse.z != 0.0f) {
                PhysicsObj_ApplyImpulse(body, m, t.offset, impulse);
                largest = std::max(largest, std::sqrt(Vec3_Dot(impulse, impulse)) * body->inverseMass);
            }
        }
        // Converged: no pass changed a speed by a thousandth of a unit.
        if (largest < 0.001f) {
            break;
        }
    }
    PhysicsMotion_SplitVelocity(body);
}

/*
PhysicsObj_HullPoints: a body whose active contact points include the eight
corners of the box they span is that box, and a box meets the world along
its edges and across its faces as well as at its corners: dropped turned on
another box, its corners pass beside the other's top while its edges cross
it; set squarely on a box of its own size, its corners stand on the other's
edges, where a trace may find the top or slip down the side. The points
laid over the box's surface, at most PHYSICSOBJ_HULL_SPACING apart (its own
slots left out), and the lines between neighbours along its faces, in the
body frame; each takes the mean restitution and friction of the slots.
Returns the points' number, 0 (and no lines) for a body that is no box.
*/
struct PhysicsObjHull {
    Vec3 points[PHYSICSOBJ_MAX_HULL_POINTS];
    int count;
    Vec3 lines[PHYSICSOBJ_MAX_HULL_LINES][2];  // body frame, neighbouring surface points
    int lineCount;
    float restitution;
    float friction;
};

static int PhysicsObj_HullPoints(const PhysicsObj* object, PhysicsObjHull* hull) {
    Vec3* points = hull->points;
    hull->count = 0;
    hull->lineCount = 0;
    const float near = 1.0f;  // a slot this close (units, per axis) stands at the point
    int active = 0;
    Vec3 lo{0.0f, 0.0f, 0.0f};
    Vec3 hi{0.0f, 0.0f, 0.0f};
    float bounce = 0.0f;
    float grip = 0.0f;
    for (const PhysicsContact& contact : object->contacts) {
        if (!PhysicsObj_SlotActive(contact)) {
            continue;
        }
        const Vec3& p = contact.localPosition;
        if (active == 0) {
            lo = p;
            hi = p;
        }
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        bounce += contact.restitution;
        grip += contact.friction;
        active++;
    }
    if (active < 8 || !(hi.x - lo.x > near && hi.y - lo.y > near && hi.z - lo.z > near)) {
        return 0;
    }
    auto slotAt = [object, near](const Vec3& p) {
        for (const PhysicsContact& contact : object->contacts) {
            const Vec3& q = contact.localPosition;
            if (PhysicsObj_SlotActive(contact) && std::fabs(q.x - p.x) <= near && std::fabs(q.y - p.y) <= near &&
                std::fabs(q.z - p.z) <= near) {
                return true;
            }
        }
        return false;
    };
    for (int corner = 0; corner < 8; corner++) {
        Vec3 p{(corner & 1) ? hi.x : lo.x, (corner & 2) ? hi.y : lo.y, (corner & 4) ? hi.z : lo.z};
        if (!slotAt(p)) {
            return 0;
        }
    }
    const float sides[3] = {hi.x - lo.x, hi.y - lo.y, hi.z - lo.z};
    int divisions[3];
    for (int axis = 0; axis < 3; axis++) {
        divisions[axis] = std::clamp(static_cast<int>(std::ceil(sides[axis] / PHYSICSOBJ_HULL_SPACING)), 1,
                                     PHYSICSOBJ_HULL_DIVISIONS);
    }
    int count = 0;
    for (int i = 0; i <= divisions[0]; i++) {
        for (int j = 0; j <= divisions[1]; j++) {
            for (int k = 0; k <= divisions[2]; k++) {
                bool surface = i == 0 || i == divisions[0] || j == 0 || j == divisions[1] || k == 0 ||
                               k == divisions[2];
                if (!surface) {
                    continue;
                }
                Vec3 p{lo.x + sides[0] * static_cast<float>(i) / static_cast<float>(divisions[0]),
                       lo.y + sides[1] * static_cast<float>(j) / static_cast<float>(divisions[1]),
                       lo.z + sides[2] * static_cast<float>(k) / static_cast<float>(divisions[2])};
                if (slotAt(p) || count >= PHYSICSOBJ_MAX_HULL_POINTS) {
                    continue;
                }
                points[count++] = p;
            }
        }
    }
    // The face lines: from each surface point to its neighbour along an
    // axis, where both lie on one face (the other two indices on the rim of
    // their grid).
    for (int axis = 0; axis < 3; axis++) {
        const int u = (axis + 1) % 3;
        const int v = (axis + 2) % 3;
        for (int a = 0; a < divisions[axis]; a++) {
            for (int b = 0; b <= divisions[u]; b++) {
                for (int c = 0; c <= divisions[v]; c++) {
                    if (!(b == 0 || b == divisions[u] || c == 0 || c == divisions[v]) ||
                        hull->lineCount >= PHYSICSOBJ_MAX_HULL_LINES) {
                        continue;
                    }
                    for (int end = 0; end < 2; end++) {
                        int index[3];
                        index[axis] = a + end;
                        index[u] = b;
                        index[v] = c;
                        Vec3 p{lo.x + sides[0] * static_cast<float>(index[0]) / static_cast<float>(divisions[0]),
                               lo.y + sides[1] * static_cast<float>(index[1]) / static_cast<float>(divisions[1]),
                               lo.z + sides[2] * static_cast<float>(index[2]) / static_cast<float>(divisions[2])};
                        hull->lines[hull->lineCount][end] = p;
                    }
                    hull->lineCount++;
                }
            }
        }
    }
    hull->count = count;
    hull->restitution = bounce / static_cast<float>(active);
    hull->friction = grip / static_cast<float>(active);
    return count;
}

/*
PhysicsObj_CentreSupported: whether the body's centre of mass stands within
the footprint of its points that touched what bears it up (their offsets
seen from above, as gravity pulls), by at least a skin: a box standing on a
face stands; one on an edge or a corner, or leaning on a wall, or hanging
its centre past what holds it, balances or tips, however many of its points
touch along that edge.
*/
static bool PhysicsObj_CentreSupported(const PhysicsObjTouch* touches, int count) {
    if (count < 3) {
        return false;
    }
    // The footprint's convex outline (monotone chain), counter-clockwise.
    struct Point2 {
        float x, y;
    };
    // The points of the body that touched something that bears it up: where
    // a face line met an edge of the world, or a point a wall, the body only
    // leans on it.
    Point2 points[PHYSICSOBJ_MAX_SWEEPS];
    int held = 0;
    for (int i = 0; i < count; i++) {
        if (touches[i].slot != PHYSICSOBJ_LINE_TOUCH && touches[i].normal.z > PHYSICSOBJ_SUPPORT_NORMAL_Z) {
            points[held++] = {touches[i].offset.x, touches[i].offset.y};
        }
    }
    count = held;
    if (count < 3) {
        return false;
    }
    std::sort(points, points + count,
              [](const Point2& a, const Point2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    auto cross = [](const Point2& o, const Point2& a, const Point2& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    Point2 outline[2 * PHYSICSOBJ_MAX_SWEEPS];
    int size = 0;
    for (int i = 0; i < count; i++) {
        while (size >= 2 && cross(outline[size - 2], outline[size - 1], points[i]) <= 0.0f) {
            size--;
        }
        outline[size++] = points[i];
    }
    for (int i = count - 2, lower = size + 1; i >= 0; i--) {
        while (size >= lower && cross(outline[size - 2], outline[size - 1], points[i]) <= 0.0f) {
            size--;
        }
        outline[size++] = points[i];
    }
    size--;  // the last repeats the first
    if (size < 3) {
        return false;
    }
    const Point2 centre{0.0f, 0.0f};
    for (int i = 0; i < size; i++) {
        const Point2& a = outline[i];
        const Point2& b = outline[(i + 1) % size];
        float length = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
        if (!(length > 0.0f) || cross(a, b, centre) / length < PHYSICSOBJ_CONTACT_SKIN) {
            return false;
        }
    }
    return true;
}

/*
PhysicsObj_FlatOverCentre: a box lying flat on a face whose point right below
its centre of mass touched what bears it up is held there, however near the
edge of its support the rest of what touched lies: the outline of its
surface points falls short of that edge by up to their spacing.
*/
static bool PhysicsObj_FlatOverCentre(const Matrix33& m, const PhysicsObjTouch* touches, int count) {
    for (int i = 0; i < count; i++) {
        const PhysicsObjTouch& t = touches[i];
        if (t.slot == PHYSICSOBJ_LINE_TOUCH || !(t.normal.z > PHYSICSOBJ_SUPPORT_NORMAL_Z)) {
            continue;
        }
        bool flat = false;
        for (int axis = 0; axis < 3; axis++) {
            Vec3 e{0.0f, 0.0f, 0.0f};
            (&e.x)[axis] = 1.0f;
            flat = flat || std::fabs(Vec3_Dot(Matrix_Transform(m, e), t.normal)) > PHYSICSOBJ_FLAT_COSINE;
        }
        Vec3 lateral = Add(t.offset, Scale(t.normal, -Vec3_Dot(t.offset, t.normal)));
        if (flat && Vec3_Dot(lateral, lateral) < PHYSICSOBJ_CONTACT_SKIN * PHYSICSOBJ_CONTACT_SKIN) {
            return true;
        }
    }
    return false;
}

/*
PhysicsObj_HeldUnderCentre: a body that lies flat on a face (the surface's
normal along one of its axes) and touches it right below its centre of mass
is held there, on however few of its points: the rest of that face lies on
the surface too, where the body has no points (past a support's edge that
the face overhangs by less than half, or grazing the edge of a support of
its own size). It is neither balancing nor tipping. Read from the touched
slots, so that the contact pass and the rest test agree.
*/
static bool PhysicsObj_HeldUnderCentre(PhysicsObj* object) {
    const Matrix33& m = PhysicsObj_Orientation(object);
    for (const PhysicsContact& contact : object->contacts) {
        if (!PhysicsObj_SlotActive(contact) || !contact.touched) {
            continue;
        }
        const Vec3& n = contact.hitNormal;
        bool flat = false;
        for (int axis = 0; axis < 3; axis++) {
            Vec3 e{0.0f, 0.0f, 0.0f};
            (&e.x)[axis] = 1.0f;
            flat = flat || std::fabs(Vec3_Dot(Matrix_Transform(m, e), n)) > PHYSICSOBJ_FLAT_COSINE;
        }
        Vec3 r = Matrix_Transform(m, contact.localPosition);
        Vec3 lateral = Add(r, Scale(n, -Vec3_Dot(r, n)));
        if (flat && Vec3_Dot(lateral, lateral) < PHYSICSOBJ_CONTACT_SKIN * PHYSICSOBJ_CONTACT_SKIN) {
            return true;
        }
    }
    return false;
}

/*
PhysicsObj_TipOffBalance: a body of three points or more that stands still on
one or two of them balances on a corner or an edge, which no real body does
for long: the least disturbance tips it. It is given that disturbance, a
small turn about its support that moves its centre of mass away from
above it (the side the centre already leans to, else across the edge), and
gravity does the rest.
*/
static void PhysicsObj_TipOffBalance(PhysicsObj* object, const PhysicsObjTouch* touches, int touching) {
    PhysicsBody& body = object->body;
    int active = 0;
    for (const PhysicsContact& contact : object->contacts) {
        active += PhysicsObj_SlotActive(contact) ? 1 : 0;
    }
    // A box stands when its centre is within what it touches; a body of
    // points only, when three of them touch or its face lies under its centre.
    bool standing = object->hull ? object->supported != 0
                                 : touching >= PHYSICSOBJ_REST_POINTS || active < PHYSICSOBJ_REST_POINTS ||
                                       PhysicsObj_HeldUnderCentre(object);
    if (object->type == nullptr || standing || !(body.speed < object->type->restSpeed) ||
        !(Vec3_Dot(body.angularVelocity, body.angularVelocity) < object->type->restSpin)) {
        return;
    }
    // The support (a point, or the middle of the two touching points
    // farthest apart: an edge) and the centre's lean from above it.
    Vec3 support = touches[0].offset;
    Vec3 edge{0.0f, 0.0f, 0.0f};
    if (touching >= 2) {
        int first = 0;
        int second = 1;
        float widest = -1.0f;
        for (int i = 0; i < touching; i++) {
            for (int j = i + 1; j < touching; j++) {
                Vec3 d = Add(touches[j].offset, Scale(touches[i].offset, -1.0f));
                float length = d.x * d.x + d.y * d.y;
                if (length > widest) {
                    widest = length;
                    first = i;
                    second = j;
                }
            }
        }
        support = Scale(Add(touches[first].offset, touches[second].offset), 0.5f);
        edge = Add(touches[second].offset, Scale(touches[first].offset, -1.0f));
        edge.z = 0.0f;
        edge = Unit(edge);
    }
    Vec3 lean{-support.x, -support.y, 0.0f};
    lean = Add(lean, Scale(edge, -Vec3_Dot(lean, edge)));
    if (Vec3_Dot(lean, lean) < 1.0f) {
        // Right above: across the edge, or along x over a corner.
        lean = touching >= 2 ? PhysicsBody_Cross(edge, Vec3{0.0f, 0.0f, 1.0f}) : Vec3{1.0f, 0.0f, 0.0f};
    }
    Vec3 axis = PhysicsBody_Cross(Vec3{0.0f, 0.0f, 1.0f}, Unit(lean));
    const Matrix33& m = PhysicsObj_Orientation(object);
    Vec3 spin = PhysicsBody_MulTransposed(m, Scale(axis, PHYSICSOBJ_TIP_SPIN));
    for (int i = 0; i < 3; i++) {
        if (body.inverseInertia[i] != 0.0f) {
            (&body.angularMomentum.x)[i] += (&spin.x)[i] / body.inverseInertia[i];
        }
    }
    body.angularVelocity = Matrix_Transform(m, ApplyInverseInertia(body, body.angularMomentum));
}

/*
PhysicsObj_CollideContacts: sweeps every active contact point along its own
velocity for one step, all in one trace, and resolves together every point
that runs into something, with friction at each (PhysicsObj_SolveContacts). A sweep starts one skin back along the
point's path, so that a point lying on a surface, or sunk into it by less
than the skin, still meets it. A point that approaches fast enough for a
rebound above PHYSICSOBJ_MIN_REBOUND bounces by its restitution; a slower
rebound would only keep the body hopping in place, so such a point lands
and stays instead, arriving on the surface at the end of the step rather
than stopping short of it. A hit object that answers PhysicsObjHit with non-zero
is passed through; when the resolved points include one that hits no
object after such an answer, the velocity is then quartered. A box
(PhysicsObj_HullPoints) sweeps its surface points as its contact points,
and traces its face lines where the step leaves them; the pass also decides
whether the box stands on what it touched (PhysicsObj_CentreSupported,
PhysicsObj_FlatOverCentre).
*/
int PhysicsObj_CollideContacts(PhysicsObj* object, float /*gravity*/, float angularDamping, CubeWorld* world,
                               uint16_t filterEvent, void* filterRecord) {
    if (object->contactCount == 0) {
        return 0;
    }
    const Matrix33& m = PhysicsObj_Orientation(object);
    const Vec3d& position = PhysicsObj_Position(object);
    // The spin the integration turned the body by, then that of the damped
    // angular momentum, as the solver will use it.
    const Vec3& momentum = object->body.angularMomentum;
    const bool still = momentum.x == 0.0f && momentum.y == 0.0f && momentum.z == 0.0f;
    const Vec3 turned = still ? Vec3{0.0f, 0.0f, 0.0f} : object->body.angularVelocity;
    object->body.angularVelocity = Matrix_Transform(m, ApplyInverseInertia(object->body, object->body.angularMomentum));
    Vec3d starts[PHYSICSOBJ_MAX_SWEEPS];
    Vec3d ends[PHYSICSOBJ_MAX_SWEEPS];
    Vec3 offsets[PHYSICSOBJ_MAX_SWEEPS];
    Vec3 paths[PHYSICSOBJ_MAX_SWEEPS];   // unit direction of each sweep
    float lengths[PHYSICSOBJ_MAX_SWEEPS];
    int slots[PHYSICSOBJ_MAX_SWEEPS];    // -1: a point of the box's surface
    int count = 0;
    auto addSweep = [&](const Vec3& local, int slot) {
        Vec3 r = Matrix_Transform(m, local);
        Vec3 v = PhysicsMotion_PointVelocity(&object->body, &r);
        float speed = std::sqrt(Vec3_Dot(v, v));
        Vec3 along = Unit(v);
        Vec3 back = Scale(along, -PHYSICSOBJ_CONTACT_SKIN);
        // The sweep starts where the point stands before the step (the
        // orientation of the end of the last step): its velocity already
        // holds this step's turn.
        Vec3 was = Matrix_Transform(object->previousOrientation, local);
        Vec3d at{position.x + was.x, position.y + was.y, position.z + was.z};
        // A point that does not move meets nothing.
        starts[count] = speed > 0.0f ? Vec3d{at.x + back.x, at.y + back.y, at.z + back.z} : at;
        ends[count] = {at.x + v.x, at.y + v.y, at.z + v.z};
        offsets[count] = r;
        paths[count] = along;
        lengths[count] = speed > 0.0f ? speed + PHYSICSOBJ_CONTACT_SKIN : 0.0f;
        slots[count] = slot;
        count++;
    };
    for (int slot = 0; slot < PHYSICSOBJ_MAX_CONTACTS; slot++) {
        PhysicsContact& contact = object->contacts[slot];
        if (!PhysicsObj_SlotActive(contact)) {
            continue;
        }
        contact.touched = 0;
        addSweep(contact.localPosition, slot);
    }
    PhysicsObjHull hull;
    int hullCount = PhysicsObj_HullPoints(object, &hull);
    const float hullRestitution = hull.restitution;
    const float hullFriction = hull.friction;
    for (int i = 0; i < hullCount; i++) {
        addSweep(hull.points[i], -1);
    }
    object->hull = hullCount > 0 ? 1 : 0;
    object->supported = 0;
    // A face line runs between its points where the step leaves them: what
    // it meets pierces the face between the points, and the world's
    // surface there holds the body off at the meeting point.
    const int lineFirst = count;
    Vec3 lineLocal[PHYSICSOBJ_MAX_HULL_LINES][2];
    const int lineCount = hullCount > 0 ? hull.lineCount : 0;
    for (int i = 0; i < lineCount; i++) {
        Vec3d ends2[2];
        for (int e = 0; e < 2; e++) {
            const Vec3& local = hull.lines[i][e];
            lineLocal[i][e] = local;
            Vec3 r = Matrix_Transform(m, local);
            Vec3 v = PhysicsMotion_PointVelocity(&object->body, &r);
            Vec3 was = Matrix_Transform(object->previousOrientation, local);
            ends2[e] = {position.x + was.x + v.x, position.y + was.y + v.y, position.z + was.z + v.z};
        }
        starts[count] = ends2[0];
        ends[count] = ends2[1];
        Vec3 d{static_cast<float>(ends2[1].x - ends2[0].x), static_cast<float>(ends2[1].y - ends2[0].y),
               static_cast<float>(ends2[1].z - ends2[0].z)};
        paths[count] = Unit(d);
        lengths[count] = std::sqrt(Vec3_Dot(d, d)) + 1.0f;
        offsets[count] = Vec3{0.0f, 0.0f, 0.0f};
        slots[count] = -1;
        count++;
    }
    if (count == 0) {
        return 0;
    }
    object->touchingCount = 0;
    TraceResult results[PHYSICSOBJ_MAX_SWEEPS];
    std::memset(results, 0, sizeof(results));
    for (int first = 0; first < count; first += WORLDQUERY_MAX_SEGMENTS) {
        World_TraceLines(world, starts + first, ends + first, results + first,
                         std::min(count - first, WORLDQUERY_MAX_SEGMENTS), filterEvent, filterRecord,
                         static_cast<uint32_t>(object->traceMask));
    }
    PhysicsObjTouch touches[PHYSICSOBJ_MAX_SWEEPS];
    int touching = 0;
    int outcome = 0;
    bool quarter = false;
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
        if (!hard && !(result.distance < lengths[i])) {
            result.hit = 0;
            continue;
        }
        PhysicsContact* contact = slots[i] >= 0 ? &object->contacts[slots[i]] : nullptr;
        // The distance from where the point stands, not from the sweep's start.
        float gap = static_cast<float>(result.distance) - (lengths[i] > 0.0f ? PHYSICSOBJ_CONTACT_SKIN : 0.0f);
        // On a face line: how deep the line's far end would go past the
        // surface it met (0 or less), the part of the step to take back.
        float sunk = 0.0f;
        if (i >= lineFirst) {
            // The point of the face where the line met the world.
            const Vec3* line = lineLocal[i - lineFirst];
            float share = std::clamp(static_cast<float>(result.distance) / std::max(lengths[i] - 1.0f, 1.0f), 0.0f,
                                     1.0f);
            Vec3 local = Add(line[0], Scale(Add(line[1], Scale(line[0], -1.0f)), share));
            offsets[i] = Matrix_Transform(m, local);
            Vec3 unit = Unit(result.normal);
            for (const Vec3d& end : {starts[i], ends[i]}) {
                Vec3 d{static_cast<float>(end.x - result.point.x), static_cast<float>(end.y - result.point.y),
                       static_cast<float>(end.z - result.point.z)};
                sunk = std::min(sunk, Vec3_Dot(d, unit));
            }
            gap = 0.0f;
        }
        Vec3 n = Unit(result.normal);
        if (contact != nullptr) {
            contact->hitDistance = gap;
            contact->hitNormal = n;
        }
        float vn;
        int kind = PhysicsObj_ClassifyContact(&object->body, &offsets[i], &n, &vn);
        if (kind == 0) {
            continue;
        }
        object->touchingCount++;
        if (contact != nullptr) {
            contact->touched = 1;
        }
        outcome = std::max(outcome, kind);
        quarter = quarter || (result.object == nullptr && answered != 0);
        PhysicsObjTouch& t = touches[touching++];
        t.slot = i >= lineFirst ? PHYSICSOBJ_LINE_TOUCH : slots[i];
        t.offset = offsets[i];
        t.normal = n;
        t.friction = contact != nullptr ? contact->friction : hullFriction;
        float restitution = contact != nullptr ? contact->restitution : hullRestitution;
        float rebound = -vn * restitution;
        if (rebound > PHYSICSOBJ_MIN_REBOUND) {
            t.target = rebound;
        } else {
            // May close the gap to the surface (measured along the normal), no more.
            float across = std::max(gap, 0.0f) * std::max(-Vec3_Dot(paths[i], n), 0.0f);
            // A face line stops the face on the surface it met: it closes
            // no more than the gap its far end had, and pushes nothing out
            // (a line that enters a world face from its side measures no
            // depth of the body's).
            t.target = i >= lineFirst ? std::min(vn - sunk, 0.0f) : -across;
        }
    }
    if (touching == 0) {
        return 0;
    }
    object->supported =
        object->hull && (PhysicsObj_CentreSupported(touches, touching) || PhysicsObj_FlatOverCentre(m, touches, touching))
            ? 1
            : 0;
    PhysicsObj_SolveContacts(&object->body, m, touches, touching);
    // Touching damps the spin once more, as the sliding friction does.
    object->body.angularMomentum = Scale(object->body.angularMomentum, angularDamping);
    PhysicsObj_TipOffBalance(object, touches, touching);
    if (quarter) {
        object->body.velocity = Scale(object->body.velocity, 0.25f);
        PhysicsMotion_SplitVelocity(&object->body);
    }
    // The step turns the body by the spin the contacts left it, as it moves
    // it by the velocity they left it: turned by the spin from before, a
    // body pivoting on a corner would drop through the ground at the pivot.
    Matrix33& turning = PhysicsObj_Orientation(object);
    PhysicsBody& body = object->body;
    body.angularVelocity = Matrix_Transform(turning, ApplyInverseInertia(body, body.angularMomentum));
    Vec3 correction = Add(body.angularVelocity, Scale(turned, -1.0f));
    PhysicsBody_Rotate(&turning, &correction);
    return outcome;
}

/*
PhysicsObj_CollideWorld: a probe falls from 2048 units above each contact
point where the step leaves it (from higher by the point's fall this step, so
that a surface the point passed through is found) down to the point; the
deepest point below the ground lifts the body by its depth, and velocity
into a probed surface is taken off. The points are probed where they end the
step: probed where they started, a falling body is lifted only back to
where it was and its points stay sunk by one step's fall.
*/
int PhysicsObj_CollideWorld(PhysicsObj* object, CubeWorld* world, Vec3d* newPosition, uint16_t filterEvent,
                            void* filterRecord) {
    const Matrix33& m = PhysicsObj_Orientation(object);
    const Vec3d& position = PhysicsObj_Position(object);
    const double fall = std::max(0.0, position.z - newPosition->z);
    Vec3d starts[PHYSICSOBJ_MAX_CONTACTS];
    double offsets[PHYSICSOBJ_MAX_CONTACTS];
    double points[PHYSICSOBJ_MAX_CONTACTS];
    int count = 0;
    for (const PhysicsContact& contact : object->contacts) {
        if (!PhysicsObj_SlotActive(contact)) {
            continue;
        }
        Vec3 r = Matrix_Transform(m, contact.localPosition);
        points[count] = newPosition->z + r.z;
        starts[count] = {newPosition->x + r.x, newPosition->y + r.y, points[count] + PHYSICSOBJ_PROBE_HEIGHT + fall};
        offsets[count] = -(PHYSICSOBJ_PROBE_HEIGHT + fall);
        count++;
    }
    if (count == 0) {
        return 0;
    }
    TraceResult results[PHYSICSOBJ_MAX_CONTACTS];
    std::memset(results, 0, sizeof(results));
    World_TraceVertical(world, results, starts, count, offsets, filterEvent, filterRecord,
                        static_cast<uint32_t>(object->traceMask));
    double depth = 0.0;
    Vec3& velocity = object->body.velocity;
    for (int i = 0; i < count; i++) {
        const TraceResult& result = results[i];
        if (!result.hit) {
            continue;
        }
        depth = std::max(depth, result.point.z - points[i]);
        float into = Vec3_Dot(result.normal, velocity);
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
    // Every step moves the body by its velocity, however slow: held still
    // below a threshold, a body tipping over an edge or slowly sliding
    // would turn in place and never arrive (a resting body is not stepped).
    newPosition.x += body.velocity.x;
    newPosition.y += body.velocity.y;
    newPosition.z += body.velocity.z;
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
    // A body with three points or more stands on three of them at least:
    // on one or two it is tipping, however slowly it moves at that instant.
    int active = 0;
    for (const PhysicsContact& contact : object->contacts) {
        active += PhysicsObj_SlotActive(contact) ? 1 : 0;
    }
    const PhysicsBody& body = object->body;
    float spin = Vec3_Dot(body.angularVelocity, body.angularVelocity);
    bool standing = object->hull ? object->supported != 0
                                 : object->touchingCount >= std::min(active, PHYSICSOBJ_REST_POINTS) ||
                                       (object->touchingCount > 0 && PhysicsObj_HeldUnderCentre(object));
    return standing && object->touchingCount > 0 && disturbed == 0 && body.forceCount == 0 &&
                   body.speed < object->type->restSpeed && spin < object->type->restSpin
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
