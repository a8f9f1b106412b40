// A placed emitter of simple simulated bodies (falling leaves, dripping
// debris): one body at a fixed interval from its own position, all with the
// same model, collision sound, constants and start velocity.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "world/rigidobj.h"

struct SimpointObjContainer;

constexpr int SIMPOINTGENERATOR_NAME = 16;

struct SimpointObjGenerator {
    RigidDynCubeObj rigid;
    int32_t countdown;                              // steps to the next body
    char generatorModel[SIMPOINTGENERATOR_NAME];
    char bodyModel[SIMPOINTGENERATOR_NAME];
    char collSound[SIMPOINTGENERATOR_NAME];
    int32_t lifetime;                               // seconds
    int32_t interval;                               // seconds
    float airResistance;
    float bounceFactor;
    float mass;
    SimpointObjContainer* container;                // made on the first step
    Vec3 velocity;                                  // metres a step
    Vec3 rotationVelocity;
};

extern uint16_t SimpointObjGenerator_Type;

void SimpointObjGenerator_Register();
void SimpointObjGenerator_Unregister();
// The generator of a task, or NULL when it is none.
SimpointObjGenerator* SimpointObjGenerator_FromTask(QTask* task);
