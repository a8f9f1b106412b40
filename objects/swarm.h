// Ambient animal life: swarms of insects drawn as tiny line strokes and
// flocks of birds drawn as flapping triangles. Every individual follows a
// sum of sine waves whose periods are drawn anew at random; nothing moves
// or is drawn while the camera is beyond the cut-off depth.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "render/polylist.h"
#include "world/qobj.h"

struct CubeWorld;

constexpr int32_t SWARM_MAX_INDIVIDUALS = 100;
constexpr int32_t FLOCK_TRIANGLES_PER_BIRD = 4;
constexpr int32_t FLOCK_TRIANGLES = SWARM_MAX_INDIVIDUALS * FLOCK_TRIANGLES_PER_BIRD;   // 400

// One wave of an individual: a step counter running up to its period.
struct SwarmPhase {
    int32_t counter;
    int32_t period;     // steps, at least 1
};

struct SwarmInsect {
    float offset[3];    // from the centre, world units
    SwarmPhase phase[3];
};

struct MosquitoSwarm {
    DynCubeObj base;    // the centre is base.obj.position
    CubeWorld* world;   // whose list of objects outside the cubes holds it
    float radius;       // metres
    float cutoff;       // metres
    int32_t count;      // at most 100
    int32_t visible;    // set by the draw: within the cut-off depth
    SwarmInsect insects[SWARM_MAX_INDIVIDUALS];
};

struct FlockBird {
    float position[3];  // from the centre, world units
    float direction[3]; // unit, or zero
    SwarmPhase phase[3];
};

struct BirdFlock {
    DynCubeObj base;
    CubeWorld* world;
    float radius;
    float cutoff;
    int32_t count;
    int32_t visible;
    int32_t inList;     // linked into the world's list of objects outside the cubes
    FlockBird birds[SWARM_MAX_INDIVIDUALS];
    float vertices[FLOCK_TRIANGLES][3][3];
    PolyListPolygon polygons[FLOCK_TRIANGLES];
    float zero[3];
    PolyListDynCubeObj* polygonObject;
};

extern uint16_t MosquitoSwarm_Type;
extern uint16_t BirdFlock_Type;

void MosquitoSwarm_Register();
void MosquitoSwarm_Unregister();
void BirdFlock_Register();
void BirdFlock_Unregister();
// The swarm or flock of a task, or NULL when it is none.
MosquitoSwarm* MosquitoSwarm_FromTask(QTask* task);
BirdFlock* BirdFlock_FromTask(QTask* task);
// The strokes the last draw of a swarm queued (two per insect), for tests and tools.
int32_t MosquitoSwarm_GetLastStrokes();
