// Terrain and environment services that the world calls before the
// environment subsystem is built.
#pragma once

#include <cstdint>

#include "core/qtask.h"

struct CubeWorld;

#include "environment/tileterrain.h"


struct Mesh;
// Frees the cached per-model data of every forest entry that uses the mesh.
void Forest_DropMesh(const Mesh* mesh);

// --- Environment types of the start-up list ----------------------------------------------
// Each creates its task type (no handlers until the environment is built) and
// deletes it again.
#define ENVIRONMENT_STANDIN_TYPES(X) \
    X(EditHazinglayer)               \
    X(Forest)                        \
    X(Wind)                          \
    X(Hazinglayers)
#define ENVIRONMENT_STANDIN_DECLARE(name) \
    void name##_Register();               \
    void name##_Unregister();
ENVIRONMENT_STANDIN_TYPES(ENVIRONMENT_STANDIN_DECLARE)
#undef ENVIRONMENT_STANDIN_DECLARE
// The haze layers staged this frame, moved into the frame's table from
// `start` on: where they start and how many (none until haze layers exist).
struct Hazinglayer;
Hazinglayer** Hazinglayers_TakeGathered(int32_t start, int32_t* count);
// --- Environment renderer steps of the render-object start-up ---------------------------
// Rain, undone by its pair; nothing is drawn until the environment is built.
void Rain_Register();
void Rain_Unregister();
