// Simulation points: a SimpointObjContainer owns a batch of SimpointObj
// tasks (debris, fragments) and moves them all in one pass per step:
// velocity damped, gravity applied, position integrated, orientation spun
// by a decaying rotation. Each point counts its lifetime down and deletes
// itself; an emptied container may delete itself.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "world/rigidobj.h"

constexpr int SIMPOINT_NAME = 16;
constexpr int SIMPOINT_CONTAINER_POOL = 32;
constexpr float SIMPOINT_SPIN_DECAY = 0.99f;
// The orientation is re-orthonormalised once its change counter passes this.
constexpr int32_t SIMPOINT_RENORMALIZE_COUNT = 1000;

struct SimpointObjContainer {
    QTask task;
    int32_t lifetime;               // steps each point lives
    char modelName[SIMPOINT_NAME];
    char secondName[SIMPOINT_NAME]; // empty when not given
    float damping;                  // velocity factor per step
    float gravityA, gravityB;       // gravity per step = a x b x damping
    float spin[3];                  // angles per step, x 0.99 every step
    uint8_t deleteWhenEmpty;
};

struct SimpointObj {
    RigidDynCubeObj rigid;
    Vec3 velocity;                  // world units per step
    int32_t lifetimeLeft;
};

extern uint16_t SimpointObjContainer_Type;
extern uint16_t SimpointObj_Type;
// Both types.
void SimpointObj_Register();
void SimpointObj_Unregister();
uint16_t SimpointObj_GetTypeID();
uint16_t SimpointObjContainer_GetTypeID();

// A container under the engine's effects parent with the shared settings.
SimpointObjContainer* SimpointObjContainer_Create(const char* modelName, int32_t lifetime, const char* secondName,
                                                  float damping, float gravityA, float gravityB, const Vec3* spin,
                                                  int deleteWhenEmpty);
// A point of `type` (SimpointObj or a derived type) under the container.
SimpointObj* SimpointObj_Create(uint16_t type, SimpointObjContainer* container, const Vec3d* position,
                                const Matrix33* orientation, const Vec3* velocity);
void SimpointObjContainer_SetDeleteWhenEmpty(int flag, SimpointObjContainer* container);
