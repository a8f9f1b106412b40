// Rigid-body motion state: mass, principal inertia, velocity, angular
// momentum and the forces gathered during a step; one integration step, the
// shape constructors, point velocities, the velocity split and flat-plate
// surface forces. Quantities are per simulation step; a force entry is the
// momentum change of one step.
#pragma once

#include <cstdint>

#include "core/mathlib.h"

struct PhysicsForce {
    Vec3 force;   // body frame
    Vec3 point;   // body frame, from the centre of mass
};

struct PhysicsBody {
    float mass;
    float inverseMass;
    float speed;               // Vec3_FastLength of the velocity
    float inverseInertia[3];   // about the body x, y and z axes
    Vec3 velocity;             // world frame
    Vec3 direction;            // velocity / speed; zero when the speed is zero
    Vec3 angularMomentum;      // body frame
    Vec3 forceSum;             // body frame, of the last integration
    Vec3 angularVelocity;      // world frame
    PhysicsForce* forces;
    int32_t forceCapacity;
    int32_t forceCount;
    int32_t lastForceCount;
};

struct PhysicsSurface {
    float area;                // 0 or less: ignored
    Vec3 normal;               // unit, body frame
    Vec3 point;                // body frame
};

void PhysicsBody_InitMass(PhysicsBody* body, float mass, float ix, float iy, float iz);
void PhysicsBody_ClearMotion(PhysicsBody* body);
void PhysicsBody_InitBox(PhysicsBody* body, float mass, float x, float y, float z);
void PhysicsBody_InitCylinder(PhysicsBody* body, int axis, float mass, float length, float radius);
void PhysicsBody_InitCone(PhysicsBody* body, int axis, float mass, float length, float radius);
void PhysicsBody_InitSphere(PhysicsBody* body, float mass, float radius);
void PhysicsBody_InitCylinderX(PhysicsBody* body, float mass, float length, float radius);
void PhysicsBody_InitCylinderY(PhysicsBody* body, float mass, float length, float radius);
// The same with a force array of the given capacity (none below 1).
void PhysicsBody_InitBoxForces(PhysicsBody* body, float mass, float x, float y, float z, int capacity);
void PhysicsBody_InitCylinderForces(PhysicsBody* body, int axis, float mass, float length, float radius, int capacity);
void PhysicsBody_InitConeForces(PhysicsBody* body, int axis, float mass, float length, float radius, int capacity);
void PhysicsBody_InitSphereForces(PhysicsBody* body, float mass, float radius, int capacity);
void PhysicsBody_FreeForces(PhysicsBody* body);
// Appends a force; an array at capacity grows (by its capacity, or to 8).
void PhysicsBody_AddForce(PhysicsBody* body, const Vec3* force, const Vec3* point);
int PhysicsBody_Integrate(PhysicsBody* body, Matrix33* orientation);

// a x b, and Mᵀ v (a world vector in the body frame).
Vec3 PhysicsBody_Cross(const Vec3& a, const Vec3& b);
Vec3 PhysicsBody_MulTransposed(const Matrix33& m, const Vec3& v);

// Turns an orientation by one step of a world-frame angular velocity (the
// quaternion update of PhysicsBody_Integrate); the change counter becomes 0.
void PhysicsBody_Rotate(Matrix33* orientation, const Vec3* angularVelocity);
void PhysicsMotion_SplitVelocity(PhysicsBody* body);
Vec3 PhysicsMotion_PointVelocity(const PhysicsBody* body, const Vec3* offset);
void PhysicsSurface_Set(PhysicsSurface* surface, float area, float px, float py, float pz, float nx, float ny,
                        float nz);
void PhysicsBody_AddSurfaceForces(PhysicsBody* body, const Vec3* velocity, const Matrix33* orientation,
                                  const PhysicsSurface* surfaces, int count, float coefficient);
