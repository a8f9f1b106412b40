// Rigid-body motion state and shape inertia.
#include "world/physicsbody.h"

#include <cmath>
#include <cstring>

#include "core/mem.h"
#include "core/pc_error.h"

// Keeps the motion of a rigid body and advances it one step at a time. The shape constructors work
// out principal moments and hand them to PhysicsBody_InitMass, which stores inverses and clears
// the motion. During a step, forces are gathered in body coordinates, directly or from surfaces;
// PhysicsBody_Integrate then sums them, updates the world velocity and the body-frame angular
// momentum, empties the list and turns the caller's orientation. No time factor appears, since all
// quantities are per step, and the position is left to the caller. The body owns its force array
// until PhysicsBody_FreeForces.
Vec3 PhysicsBody_Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Rows times vector, which takes a body vector to the world frame. With a quarter turn about z, m
// = {0,-1,0, 1,0,0, 0,0,1}, body (1,0,0) becomes world (0,1,0).
static Vec3 PhysicsBody_Mul(const Matrix33& m, const Vec3& v) {
    return {m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z, m.m[3] * v.x + m.m[4] * v.y + m.m[5] * v.z,
            m.m[6] * v.x + m.m[7] * v.y + m.m[8] * v.z};
}

// Columns times vector. For a pure rotation the transpose is the inverse, so this undoes
// PhysicsBody_Mul: the quarter turn about z takes world (0,1,0) back to body (1,0,0). A scaled
// matrix would not be undone.
Vec3 PhysicsBody_MulTransposed(const Matrix33& m, const Vec3& v) {
    return {m.m[0] * v.x + m.m[3] * v.y + m.m[6] * v.z, m.m[1] * v.x + m.m[4] * v.y + m.m[7] * v.z,
            m.m[2] * v.x + m.m[5] * v.y + m.m[8] * v.z};
}

// An exact comparison without tolerance, so even a tiny angular momentum still counts as spin in
// PhysicsBody_Integrate.
static bool PhysicsBody_IsZero(const Vec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// ---------------------------------------------------------------------------
// Construction

void PhysicsBody_ClearMotion(PhysicsBody* body) {
    // Mass, inertia and the force array with its capacity stay as they are; only the motion and
    // the gathered forces are dropped.
    body->speed = 0.0f;
    body->velocity = {0, 0, 0};
    body->direction = {0, 0, 0};
    body->angularMomentum = {0, 0, 0};
    body->forceSum = {0, 0, 0};
    body->angularVelocity = {0, 0, 0};
    body->forceCount = 0;
    body->lastForceCount = 0;
}

// Mass and moments must be non-zero, as each is inverted here. The force array and its capacity
// are not set; the constructors ending in Forces do that afterwards.
void PhysicsBody_InitMass(PhysicsBody* body, float mass, float ix, float iy, float iz) {
    body->mass = mass;
    body->inverseMass = 1.0f / mass;
    body->inverseInertia[0] = 1.0f / ix;
    body->inverseInertia[1] = 1.0f / iy;
    body->inverseInertia[2] = 1.0f / iz;
    PhysicsBody_ClearMotion(body);
}

// Takes full edge lengths, not half extents. Each moment uses the two edges across its axis: mass
// 12 with edges 1, 2, 3 gives 12 * (4 + 9) / 12 = 13 about x, 10 about y and 5 about z.
void PhysicsBody_InitBox(PhysicsBody* body, float mass, float a, float b, float c) {
    const float twelfth = 0.083333336f;
    PhysicsBody_InitMass(body, mass, mass * (b * b + c * c) * twelfth, mass * (a * a + c * c) * twelfth,
                         mass * (a * a + b * b) * twelfth);
}

// Moments of a solid of revolution: the axial one on its axis, the other two across.
static void PhysicsBody_InitAxial(PhysicsBody* body, int axis, float mass, float axial, float across,
                                  const char* error) {
    switch (axis) {
    case 0:
        PhysicsBody_InitMass(body, mass, axial, across, across);
        break;
    case 1:
        PhysicsBody_InitMass(body, mass, across, axial, across);
        break;
    case 2:
        PhysicsBody_InitMass(body, mass, across, across, axial);
        break;
    default:
        // The body has not been written on this path. The text goes through "%s" so that it is
        // never read as a format.
        PC_Fatal("%s", error);
    }
}

// Half m r² along the axis and m (L² + 3 r²) / 12 across it. Mass 12, length 2, radius 1 gives 6
// and 7.
void PhysicsBody_InitCylinder(PhysicsBody* body, int axis, float mass, float length, float radius) {
    float axial = mass * radius * radius * 0.5f;
    float across = mass * (length * length + 3.0f * radius * radius) * 0.083333336f;
    PhysicsBody_InitAxial(body, axis, mass, axial, across, "Illegal cylinder direction");
}

// The factor across the axis is 3/80, which holds about the centre of mass, not the tip or the
// base. Mass 80, length 2, radius 1 gives 24 along the axis and 3 * (4 + 4) = 24 across.
void PhysicsBody_InitCone(PhysicsBody* body, int axis, float mass, float length, float radius) {
    float axial = 0.3f * mass * radius * radius;
    float across = 3.0f * 0.0125f * mass * (length * length + 4.0f * radius * radius);
    PhysicsBody_InitAxial(body, axis, mass, axial, across, "Illegal cone direction");
}

// Two fifths of m r², the same about each axis: mass 10 and radius 2 give 16.
void PhysicsBody_InitSphere(PhysicsBody* body, float mass, float radius) {
    float moment = radius * radius * mass * 2.0f * 0.2f;
    PhysicsBody_InitMass(body, mass, moment, moment, moment);
}

void PhysicsBody_InitCylinderX(PhysicsBody* body, float mass, float length, float radius) {
    PhysicsBody_InitCylinder(body, 0, mass, length, radius);
}
void PhysicsBody_InitCylinderY(PhysicsBody* body, float mass, float length, float radius) {
    PhysicsBody_InitCylinder(body, 1, mass, length, radius);
}

// Overwrites the forces pointer without freeing it, so a body that already owns an array must go
// through PhysicsBody_FreeForces first. A capacity below 1 leaves it null, and the first
// PhysicsBody_AddForce then allocates.
static void PhysicsBody_AllocForces(PhysicsBody* body, int capacity) {
    body->forceCapacity = capacity;
    body->forces = nullptr;
    if (capacity >= 1) {
        size_t bytes = sizeof(PhysicsForce) * static_cast<size_t>(capacity);
        body->forces = static_cast<PhysicsForce*>(Mem_Alloc(4, bytes));
        std::memset(body->forces, 0, bytes);
    }
}

void PhysicsBody_InitBoxForces(PhysicsBody* body, float mass, float x, float y, float z, int capacity) {
    PhysicsBody_InitBox(body, mass, x, y, z);
    PhysicsBody_AllocForces(body, capacity);
}
void PhysicsBody_InitCylinderForces(PhysicsBody* body, int axis, float mass, float length, float radius,
                                    int capacity) {
    PhysicsBody_InitCylinder(body, axis, mass, length, radius);
    PhysicsBody_AllocForces(body, capacity);
}
void PhysicsBody_InitConeForces(PhysicsBody* body, int axis, float mass, float length, float radius, int capacity) {
    PhysicsBody_InitCone(body, axis, mass, length, radius);
    PhysicsBody_AllocForces(body, capacity);
}
void PhysicsBody_InitSphereForces(PhysicsBody* body, float mass, float radius, int capacity) {
    PhysicsBody_InitSphere(body, mass, radius);
    PhysicsBody_AllocForces(body, capacity);
}

// Clears the whole body, mass and inertia included, so it has to be initialised again before
// further use.
void PhysicsBody_FreeForces(PhysicsBody* body) {
    Mem_Free(body->forces);
    std::memset(body, 0, sizeof(*body));
}

/*
PhysicsBody_AddForce: callers were trusted to stay within the capacity; an
append past it would write beyond the array, so the array grows instead.
*/
void PhysicsBody_AddForce(PhysicsBody* body, const Vec3* force, const Vec3* point) {
    // Growth doubles the capacity, starting at 8 when there was none: 8, 16, 32. The count does
    // not change here, so the append below lands right after the copied entries.
    if (body->forceCount >= body->forceCapacity) {
        int capacity = body->forceCapacity > 0 ? body->forceCapacity * 2 : 8;
        size_t bytes = sizeof(PhysicsForce) * static_cast<size_t>(capacity);
        PhysicsForce* grown = static_cast<PhysicsForce*>(Mem_Alloc(4, bytes));
        std::memset(grown, 0, bytes);
        if (body->forces != nullptr) {
            std::memcpy(grown, body->forces, sizeof(PhysicsForce) * static_cast<size_t>(body->forceCount));
            Mem_Free(body->forces);
        }
        body->forces = grown;
        body->forceCapacity = capacity;
    }
    // Both vectors are copied, so the caller may pass locals, as PhysicsBody_AddSurfaceForces
    // does.
    body->forces[body->forceCount++] = {*force, *point};
}

// ---------------------------------------------------------------------------
// Motion

void PhysicsMotion_SplitVelocity(PhysicsBody* body) {
    const Vec3& v = body->velocity;
    body->speed = Vec3_FastLength(v);
    // Written as a negation so that a NaN speed also ends here. The exact zero test keeps the
    // division below from dividing by zero.
    if (!(body->speed > 0.0f) || PhysicsBody_IsZero(v)) {
        body->direction = {0, 0, 0};
        return;
    }
    // The direction uses its own square root instead of the stored speed, so its length does not
    // depend on the result of Vec3_FastLength.
    float inv = 1.0f / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    body->direction = {v.x * inv, v.y * inv, v.z * inv};
}

// The offset is in the world frame, like the angular velocity stored by PhysicsBody_Integrate. A
// spin of 0.1 about z adds (0,1,0) at offset (10,0,0).
Vec3 PhysicsMotion_PointVelocity(const PhysicsBody* body, const Vec3* offset) {
    Vec3 w = PhysicsBody_Cross(body->angularVelocity, *offset);
    return {body->velocity.x + w.x, body->velocity.y + w.y, body->velocity.z + w.z};
}

namespace {
struct PhysicsQuat {
    float x, y, z, w;
};
}  // namespace

static PhysicsQuat PhysicsBody_ToQuat(const Matrix33& matrix) {
    Quat q;
    Quat_FromMatrix(matrix, &q);
    return {q.x, q.y, q.z, q.w};
}

static void PhysicsBody_Normalise(PhysicsQuat* q) {
    float len = std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w);
    // A zero quaternion has no direction to keep.
    if (len > 0.0f) {
        float inv = 1.0f / len;
        q->x *= inv, q->y *= inv, q->z *= inv, q->w *= inv;
    }
}

// Returns 1 when the orientation was turned and 0 when there is no angular momentum, in which case
// the matrix is left untouched.
int PhysicsBody_Integrate(PhysicsBody* body, Matrix33* orientation) {
    // Saved before the list is emptied, so the number of forces in this step can still be read
    // afterwards.
    body->lastForceCount = body->forceCount;
    if (body->forceCount > 0 && body->forces != nullptr) {
        Vec3 f{0, 0, 0}, t{0, 0, 0};
        for (int i = 0; i < body->forceCount; i++) {
            const PhysicsForce& e = body->forces[i];
            f = {f.x + e.force.x, f.y + e.force.y, f.z + e.force.z};
            // A force through the centre of mass has no lever arm and adds no torque, so the cross
            // product is skipped.
            if (!PhysicsBody_IsZero(e.force) && !PhysicsBody_IsZero(e.point)) {
                // Lever arm first, then force; swapping them would reverse the spin. Point (0,2,0)
                // with force (3,0,0) gives (0,0,-6).
                Vec3 c = PhysicsBody_Cross(e.point, e.force);
                t = {t.x + c.x, t.y + c.y, t.z + c.z};
            }
        }
        body->forceSum = f;
        // The summed momentum change is divided by the mass and taken to the world frame with the
        // orientation as it was before this step's turn.
        Vec3 dv = PhysicsBody_Mul(*orientation, {f.x * body->inverseMass, f.y * body->inverseMass,
                                                 f.z * body->inverseMass});
        body->velocity = {body->velocity.x + dv.x, body->velocity.y + dv.y, body->velocity.z + dv.z};
        Vec3& l = body->angularMomentum;
        l = {l.x + t.x, l.y + t.y, l.z + t.z};
    }
    // Each force counts for one step only; the array is kept for the next one.
    body->forceCount = 0;
    const Vec3& l = body->angularMomentum;
    if (PhysicsBody_IsZero(l)) {
        PhysicsMotion_SplitVelocity(body);
        return 0;
    }
    // The body axes are the principal axes, so the inertia is diagonal and one product per
    // component is enough. The result is then taken to the world frame, as PhysicsBody_Rotate
    // expects.
    Vec3 wb{l.x * body->inverseInertia[0], l.y * body->inverseInertia[1], l.z * body->inverseInertia[2]};
    Vec3 w = PhysicsBody_Mul(*orientation, wb);
    body->angularVelocity = w;
    PhysicsBody_Rotate(orientation, &w);
    PhysicsMotion_SplitVelocity(body);
    return 1;
}

/*
PhysicsBody_Rotate: turns an orientation by one step of a world-frame
angular velocity, through its quaternion, as an integration does.
*/
void PhysicsBody_Rotate(Matrix33* orientation, const Vec3* angularVelocity) {
    // Going through a normalised quaternion keeps the matrix a rotation over many steps. The step
    // is first order: from identity, a spin of 0.2 about z gives z = 0.1, w = 1 before
    // normalising, a turn of about 0.1993.
    PhysicsQuat q = PhysicsBody_ToQuat(*orientation);
    const Vec3& w = *angularVelocity;
    // q += 1/2 (w, 0) * q, the Hamilton product with w on the left; normalised twice.
    PhysicsQuat dq{w.x * q.w + w.y * q.z - w.z * q.y, -w.x * q.z + w.y * q.w + w.z * q.x,
                   w.x * q.y - w.y * q.x + w.z * q.w, -(w.x * q.x + w.y * q.y + w.z * q.z)};
    q = {q.x + 0.5f * dq.x, q.y + 0.5f * dq.y, q.z + 0.5f * dq.z, q.w + 0.5f * dq.w};
    PhysicsBody_Normalise(&q);
    PhysicsBody_Normalise(&q);
    float* m = orientation->m;
    // These formulas need a unit quaternion, and the layout is row by row, as PhysicsBody_Mul
    // reads it.
    m[0] = 1.0f - 2.0f * q.y * q.y - 2.0f * q.z * q.z;
    m[1] = 2.0f * q.x * q.y - 2.0f * q.z * q.w;
    m[2] = 2.0f * q.x * q.z + 2.0f * q.y * q.w;
    m[3] = 2.0f * q.x * q.y + 2.0f * q.z * q.w;
    m[4] = 1.0f - 2.0f * q.x * q.x - 2.0f * q.z * q.z;
    m[5] = 2.0f * q.y * q.z - 2.0f * q.x * q.w;
    m[6] = 2.0f * q.x * q.z - 2.0f * q.y * q.w;
    m[7] = 2.0f * q.y * q.z + 2.0f * q.x * q.w;
    m[8] = 1.0f - 2.0f * q.x * q.x - 2.0f * q.y * q.y;
    orientation->counter = 0;
}

// ---------------------------------------------------------------------------
// Surfaces

void PhysicsSurface_Set(PhysicsSurface* surface, float area, float px, float py, float pz, float nx, float ny,
                        float nz) {
    surface->area = area;
    surface->point = {px, py, pz};
    float len = std::sqrt(nx * nx + ny * ny + nz * nz);
    // A normal of length zero is stored as it is, and such a surface later yields a zero force.
    surface->normal = len > 0.0f ? Vec3{nx / len, ny / len, nz / len} : Vec3{nx, ny, nz};
}

void PhysicsBody_AddSurfaceForces(PhysicsBody* body, const Vec3* velocity, const Matrix33* orientation,
                                  const PhysicsSurface* surfaces, int count, float coefficient) {
    // Normals and points of the surfaces are in the body frame, so the velocity is brought there
    // once, before the loop.
    Vec3 v = PhysicsBody_MulTransposed(*orientation, *velocity);
    float s = Vec3_FastLength(v);
    float k = s * s * coefficient;
    // No force is added for zero speed, nor for a zero, negative or NaN coefficient.
    if (!(k > 0.0f)) {
        return;
    }
    Vec3 d = v;
    float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (len > 0.0f) {
        d = {v.x / len, v.y / len, v.z / len};
    }
    for (int i = 0; i < count; i++) {
        const PhysicsSurface& p = surfaces[i];
        if (!(p.area > 0.0f)) {
            continue;
        }
        // Cosine of the angle to the normal, times area, times speed squared and coefficient. With
        // speed 10 and coefficient 0.01, k is 1, so area 2 at 60 degrees gives 1. The normal
        // enters twice, so flipping it changes nothing: the push follows the given velocity's
        // component along the normal.
        float f = (d.x * p.normal.x + d.y * p.normal.y + d.z * p.normal.z) * p.area * k;
        Vec3 force{p.normal.x * f, p.normal.y * f, p.normal.z * f};
        PhysicsBody_AddForce(body, &force, &p.point);
    }
}
