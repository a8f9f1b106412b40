// Car driving physics: one step of a car's motion (see cardrive.h).
#include "vehicles/cardrive.h"

#include <cmath>
#include <cstring>

#include "core/qtask.h"
#include "vehicles/car.h"
#include "vehicles/vehicleparts.h"
#include "world/cubeworld.h"
#include "world/worldquery.h"

namespace {

// Moves a car by one step, with CarDrive_Step as the entry point. It eases thrust and steering
// towards their targets, traces the ground under the wheels, adds spring, drive, grip and air
// forces to the body, and only then integrates them, so new forces belong before the integration.
// The slots in car->wheels carry what the trace found to the force code, while
// CarDrive_CountWheels fills the presence marks and driven count that the step relies on.
constexpr float CARDRIVE_PI = 3.14159265358979f;

PhysicsObj& CarDrive_Body(Car* car) { return car->vehicle.physics; }

// (x, y) turned by a about the z axis.
Vec3 CarDrive_RotateZ(const Vec3& v, float a) {
    // Positive angles turn x towards y: (1, 0) by 90 degrees gives (0, 1).
    const float c = std::cos(a), s = std::sin(a);
    return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}

Vec3 CarDrive_Scale(const Vec3& v, float f) { return {v.x * f, v.y * f, v.z * f}; }

float CarDrive_Length(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// An entry stands on one of the body's contact points.
bool CarDrive_EntryValid(const PhysicsObj& body, const CarWheelEntry& entry) {
    // Keeps the contact array in range and the spring's division by the suspension length away
    // from zero.
    return entry.contactIndex >= 0 && entry.contactIndex < body.contactCount && entry.suspensionLength > 0.0f;
}

/*
CarDrive_WheelForces: the drive and tyre forces of entry i on its contact.
The drive pushes along the car's forward axis laid into the ground; the tyre
grips against the sliding of the contact, harder across the wheel than along
it unless the car brakes.
*/
void CarDrive_WheelForces(Car* car, const CarPhysicsBlock* block, int i, bool touching) {
    PhysicsObj& body = CarDrive_Body(car);
    Vehicle& v = car->vehicle;
    const CarWheelEntry& entry = block->wheels[i];
    CarWheelSlot& slot = car->wheels.slots[i];
    const PhysicsContact& contact = body.contacts[entry.contactIndex];
    const Matrix33& m = body.rigid.model.orientation;
    const float mass = body.body.mass;
    // The steering angle in radians: a range of 30 degrees at a control of 0.5 gives 15 degrees,
    // about 0.26.
    const float s = entry.steeringRange * CARDRIVE_PI / 180.0f * v.controls[2];

    // Drive.
    if (entry.driven && ((touching && v.vRealThrust != 0.0f) || body.forceZ)) {
        // The drive is shared out, so with 4 driven wheels each aims at a quarter of the total.
        // The fallback to 1 avoids dividing by zero.
        const int32_t driven = car->wheels.drivenCount > 0 ? car->wheels.drivenCount : 1;
        float target = block->vehicle.coefficients[CARDRIVE_COEF_DRIVE_FACTOR] * v.vRealThrust * CARDRIVE_GRAVITY / float(driven);
        if (block->differential) target *= Wheel_DifferentialFactor(contact.a, v.controls[2]);
        // The push follows the gap between the target and the body's speed: it fades as the speed
        // nears the target and turns into a pull above it.
        const float dv = target - body.body.speed;
        Vec3 direction{m.m[1], m.m[4], m.m[7]};
        const Vec3& n = slot.groundNormal;
        // For a normal of (0, 0, 1) and a forward axis of (0, 0.8, 0.6) the result is (0, 0.8, 0).
        // It is not brought back to unit length, so a pitched car pushes less.
        if (n.x != direction.x || n.y != direction.y || n.z != direction.z) {
            // forward - n (n . forward), as n x (forward x n) for a unit normal
            direction = Vec3_Cross(n, Vec3_Cross(direction, n));
            // A zero normal, as in a slot that has not met ground since it was cleared, would
            // cancel the direction; the plain forward axis is used instead.
            if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) direction = Vec3{m.m[1], m.m[4], m.m[7]};
        }
        // Forces are handed over in the body's axes, like the contact point, so the world
        // direction is turned back first.
        Vec3 force = PhysicsBody_MulTransposed(m, CarDrive_Scale(direction, dv));
        force = CarDrive_RotateZ(force, -s);
        PhysicsBody_AddForce(&body.body, &force, &slot.contactPoint);
    }

    // Grip.
    if (!touching) return;
    // The rest needs ground under the wheel. Steering tilts the grip axes only for an entry marked
    // as steering.
    const float steer = entry.steering ? s : 0.0f;
    const float fx = contact.c;
    float fy = contact.friction;
    if (v.brake) {
        // This runs for each touching wheel, so 4 of them cut the thrust four times in one step,
        // and wheels later in the loop already drive with the reduced value.
        v.vRealThrust *= CARDRIVE_BRAKE_KEEP;
        fy = fx;
    }
    const Vec3& n = slot.groundNormal;
    // Level ground carries the full weight, a 60 degree slope half of it, and a zero normal none.
    const float load = mass * CARDRIVE_GRAVITY * n.z;
    const Vec3 offset = Matrix_Transform(m, slot.contactPoint);
    Vec3 u = PhysicsMotion_PointVelocity(&body.body, &offset);
    // Removes the part of the velocity along the normal, leaving only the sliding over the ground.
    u = Vec3_Sub(u, CarDrive_Scale(n, Vec3_Dot(u, n)));
    u = CarDrive_Scale(u, -1.0f);
    const float w = CarDrive_Length(u);
    Vec3 unit = w > 0.0f ? CarDrive_Scale(u, 1.0f / w) : u;
    // Turns the direction into the wheel's own axes, where x is across and y along, so the two
    // grip factors can be applied; the opposite turn below returns it to the body's axes.
    unit = CarDrive_RotateZ(PhysicsBody_MulTransposed(m, unit), steer);
    unit.x *= fx;
    unit.y *= fy;
    unit = CarDrive_RotateZ(unit, -steer);
    Vec3 force;
    // Up to this speed the force grows with the sliding and so vanishes as the contact comes to
    // rest; beyond it the force depends on the load alone. On level ground the limit is 4 times
    // the gravity constant.
    if (mass > 0.0f && w <= 4.0f * load / mass) {
        force = CarDrive_Scale(unit, w * mass * CARDRIVE_SLOW_GRIP);
    } else {
        force = CarDrive_Scale(unit, load * CARDRIVE_FAST_GRIP);
    }
    PhysicsBody_AddForce(&body.body, &force, &slot.contactPoint);
}

/*
CarDrive_WheelContacts: one batched vertical trace for all present wheels,
then springs, suspension offsets, touching flags and the wheel forces; a
wheel on ground above its suspension top lifts the car out of it.
*/
void CarDrive_WheelContacts(Car* car, const CarPhysicsBlock* block, CubeWorld* world, CarDriveStats* stats) {
    PhysicsObj& body = CarDrive_Body(car);
    ModelObj& model = body.rigid.model;
    const Matrix33& m = model.orientation;
    const Vec3d& position = model.base.obj.position;
    Vec3d starts[CAR_MAX_WHEELS], ends[CAR_MAX_WHEELS];
    int entries[CAR_MAX_WHEELS];
    int count = 0;
    const int wheelCount = block->wheelCount < CAR_MAX_WHEELS ? block->wheelCount : CAR_MAX_WHEELS;
    for (int i = 0; i < wheelCount; i++) {
        const CarWheelEntry& entry = block->wheels[i];
        if (!CarDrive_EntryValid(body, entry)) continue;
        PhysicsContact& contact = body.contacts[entry.contactIndex];
        // A missing wheel leaves its contact point enabled on the body. For a present wheel the
        // contact is disabled, since the trace and spring stand in for it.
        if (!car->wheels.slots[i].present) {
            contact.enabled = 1;
            continue;
        }
        contact.enabled = 0;
        const Vec3 w = Matrix_Transform(m, contact.localPosition);
        const Vec3d at{position.x + w.x, position.y + w.y, position.z + w.z};
        // The line is vertical in the world however the car is tilted, and starts above the
        // suspension top so that ground which has risen past it is still found.
        starts[count] = {at.x, at.y, at.z + entry.suspensionLength + CARDRIVE_TRACE_ABOVE};
        ends[count] = {at.x, at.y, at.z - CARDRIVE_TRACE_BELOW};
        // Traces are packed without gaps, so this maps them back: with wheel 1 of 4 missing the
        // list is 0, 2, 3.
        entries[count] = i;
        count++;
    }
    if (count == 0) return;

    TraceResult results[CAR_MAX_WHEELS];
    // Without a world the zeroed results read as misses, and the wheels count as airborne.
    std::memset(results, 0, sizeof(results));
    if (world != nullptr) {
        CollisionQuery query{0, &body.rigid.model.base.obj.task};
        World_TraceLinesEx(world, starts, ends, results, count, QTASK_EVENT_COLLISIONEVAL, &query, 0xFFFFFFFFu, 1);
        if (stats != nullptr) {
            stats->traceCalls++;
            stats->segments += count;
        }
    }

    const float mass = body.body.mass;
    float lift = 0.0f;
    for (int k = 0; k < count; k++) {
        const int i = entries[k];
        const CarWheelEntry& entry = block->wheels[i];
        PhysicsContact& contact = body.contacts[entry.contactIndex];
        CarWheelSlot& slot = car->wheels.slots[i];
        // The distance is measured down from the start of the line; -1 marks a miss, which the
        // spring answers with no force.
        const float d = results[k].hit ? float(starts[k].z - results[k].point.z) : -1.0f;
        float x = 0.0f, penetration = 0.0f;
        const float spring =
            CarDrive_SpringForce(d, entry.suspensionLength, entry.springFactor, mass, &x, &penetration);
        // The same limits as in CarDrive_SpringForce. Ground found farther down the line is a hit
        // but not a touch.
        const bool touching = d >= 0.0f && d < entry.suspensionLength + CARDRIVE_TRACE_ABOVE;
        // Only the deepest penetration is kept, as one shift of the whole car clears the shallower
        // ones too.
        if (penetration > lift) lift = penetration;
        if (touching) {
            const Vec3 force{0.0f, 0.0f, spring};
            PhysicsBody_AddForce(&body.body, &force, &contact.localPosition);
        }
        float& offset = car->wheels.suspensionOffset[entry.contactIndex];
        // Compression shows at once, release is eased: from 100 with x at 0 the offset goes to 5,
        // then 0.25. The array is indexed by contact, unlike the slots.
        if (std::fabs(offset - x) > 0.001f) offset = x > offset ? x : 0.95f * x + 0.05f * offset;
        slot.touching = touching ? 1 : 0;
        contact.touched = slot.touching;
        // The raise is applied to the slot's copy, made afresh each step, so it does not build up
        // on the body's contact.
        slot.contactPoint = contact.localPosition;
        slot.contactPoint.z += CARDRIVE_CONTACT_RAISE;
        if (touching) {
            const Vec3 n = results[k].normal;
            slot.groundNormal = (n.x != 0.0f || n.y != 0.0f || n.z != 0.0f) ? Vec3_Normalised(n) : n;
            if (stats != nullptr) stats->touching++;
        }
        // An airborne driven wheel still pushes when the car is held level ("Force Z").
        CarDrive_WheelForces(car, block, i, touching);
    }
    // Done after the loop so that the wheels are all handled at one car position. The new position
    // is set before the world is told of the move.
    if (lift > 0.0f) {
        model.base.obj.position.z += lift;
        if (world != nullptr) CubeWorld_Move(&model.base.obj.position, &model.base, world, Car_GetRadius(car));
        if (stats != nullptr) stats->lift = lift;
    }
}

// The engine sound reads the thrust, whether the car moves and its speed.
void CarDrive_SoundChannels(Car* car) {
    if (car->soundChannels == nullptr) return;
    // The speed channel reaches 1 at a speed of 1000; 500 gives 0.5. Reverse thrust leaves the
    // middle channel at 0.
    const float values[3] = {car->vehicle.vRealThrust, car->vehicle.vRealThrust > CARDRIVE_THRUST_SNAP ? 1.0f : 0.0f,
                             std::fmin(car->vehicle.physics.body.speed * 0.001f, 1.0f)};
    for (int i = 0; i < 3; i++) {
        uint32_t bits;
        // The channels hold 32-bit words, so the float's bits are copied rather than its value
        // converted.
        std::memcpy(&bits, &values[i], sizeof(bits));
        car->soundChannels->values[i] = bits;
    }
}

}  // namespace

// Clearing the slots also forgets ground normals and wheels marked present elsewhere. With
// wheelsByParts set, the slots stay absent and the count 0, yet the steering and driven totals
// still come from the block's entries.
void CarDrive_CountWheels(CarWheelState* state, const CarPhysicsBlock* block) {
    std::memset(state->slots, 0, sizeof(state->slots));
    state->count = 0;
    state->steeringCount = 0;
    state->drivenCount = 0;
    if (block == nullptr) return;
    const int n = block->wheelCount < CAR_MAX_WHEELS ? block->wheelCount : CAR_MAX_WHEELS;
    for (int i = 0; i < n; i++) {
        if (block->wheels[i].steering) state->steeringCount++;
        if (block->wheels[i].driven) state->drivenCount++;
        if (!block->wheelsByParts) state->slots[i].present = 1;
    }
    state->count = block->wheelsByParts ? 0 : n;
}

// The offset is subtracted from the current positions, so a second call on the same body lowers
// the contacts again, as do two entries sharing one contact.
void CarDrive_ApplyRideOffset(PhysicsObj* body, const CarPhysicsBlock* block) {
    if (block == nullptr) return;
    const int n = block->wheelCount < CAR_MAX_WHEELS ? block->wheelCount : CAR_MAX_WHEELS;
    for (int i = 0; i < n; i++) {
        const int32_t c = block->wheels[i].contactIndex;
        if (c >= 0 && c < body->contactCount) body->contacts[c].localPosition.z -= block->rideOffset;
    }
}

/*
CarDrive_SpringForce: a wheel between the top of its suspension and its
ground point compresses the spring in proportion; ground above the top
compresses it fully and pushes up to twice as hard, the car being lifted out
by the penetration.
*/
float CarDrive_SpringForce(float d, float suspensionLength, float springFactor, float mass, float* compression,
                           float* penetration) {
    *compression = 0.0f;
    *penetration = 0.0f;
    const float top = CARDRIVE_TRACE_ABOVE;
    if (d < 0.0f || !(suspensionLength > 0.0f) || d >= suspensionLength + top) return 0.0f;
    float x;
    float factor = 1.0f;
    if (d < top) {
        x = suspensionLength;
        *penetration = top - d;
        // Runs from 2 at the start of the line to 1 at the suspension top, where it meets the
        // other branch without a jump.
        factor = 2.0f - d / top;
    } else {
        x = suspensionLength + top - d;
    }
    *compression = x;
    // With a length of 400 and ground 100 below the top, x is 300 and the force is 0.75 of
    // springFactor times the weight.
    return x / suspensionLength * springFactor * mass * CARDRIVE_GRAVITY * factor;
}

void CarDrive_Smooth(Car* car, const CarPhysicsBlock* block) {
    Vehicle& v = car->vehicle;
    const float c7 = block->vehicle.coefficients[CARDRIVE_COEF_STEERING_SMOOTHING];
    const float c9 = block->vehicle.coefficients[CARDRIVE_COEF_THRUST_SMOOTHING];
    // The coefficient is the share of the old value kept: at 0.9 with an ideal of 1, thrust goes
    // 0, 0.1, 0.19. At 0 it follows at once.
    v.vRealThrust = (1.0f - c9) * v.vIdealThrust + c9 * v.vRealThrust;
    v.controls[2] = (1.0f - c7) * v.controlTargets[2] + c7 * v.controls[2];
    // Easing alone only approaches zero; the snap makes it exact, which the drive test for nonzero
    // thrust depends on.
    if (v.vIdealThrust == 0.0f && std::fabs(v.vRealThrust) < CARDRIVE_THRUST_SNAP) v.vRealThrust = 0.0f;
}

/*
CarDrive_Step: one simulation step of the car. Without a physics type (or
one that is not a car's) the car does not move.
*/
void CarDrive_Step(Car* car, CubeWorld* world, CarDriveStats* stats) {
    // Cleared before the early returns, so a car that does not step reports zeros rather than old
    // figures.
    if (stats != nullptr) *stats = CarDriveStats{};
    if (!Vehicle_CanStep(&car->vehicle)) return;
    const CarPhysicsBlock* block = Car_GetBlock(car);
    if (block == nullptr) return;
    CarDrive_Smooth(car, block);
    PhysicsObj& body = CarDrive_Body(car);
    // An exploded car gets no forces or motion here, but its controls are still smoothed above and
    // its sound channels updated below.
    if (!car->isExploded) {
        CarDrive_WheelContacts(car, block, world, stats);
        const int surfaces = block->vehicle.surfaceCount;
        if (surfaces > 0) {
            PhysicsSurface records[VEHICLE_MAX_SURFACES];
            const int n = surfaces < VEHICLE_MAX_SURFACES ? surfaces : VEHICLE_MAX_SURFACES;
            for (int i = 0; i < n; i++) {
                const VehicleSurface& s = block->vehicle.surfaces[i];
                records[i] = PhysicsSurface{s.coefficient, s.direction, s.point};
            }
            // Still air meets a moving car as wind from ahead: a velocity of (0, 10, 0) gives (0,
            // -10, 0).
            const Vec3 wind{-body.body.velocity.x, -body.body.velocity.y, -body.body.velocity.z};
            PhysicsBody_AddSurfaceForces(&body.body, &wind, &body.rigid.model.orientation, records, n,
                                         CARDRIVE_AIR_SCALE);
        }
        if (world != nullptr) {
            CollisionQuery query{0, &body.rigid.model.base.obj.task};
            PhysicsObj_Step(&body, CARDRIVE_GRAVITY, CARDRIVE_LINEAR_DAMPING, CARDRIVE_ANGULAR_DAMPING, world,
                            QTASK_EVENT_COLLISIONEVAL, &query);
        } else {
            PhysicsObj_Integrate(&body, CARDRIVE_GRAVITY, CARDRIVE_LINEAR_DAMPING, CARDRIVE_ANGULAR_DAMPING);
        }
    }
    CarDrive_SoundChannels(car);
}
