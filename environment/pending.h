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
#define ENVIRONMENT_STANDIN_DECLARE(name) \
    void name##_Register();               \
    void name##_Unregister();
ENVIRONMENT_STANDIN_TYPES(ENVIRONMENT_STANDIN_DECLARE)
#undef ENVIRONMENT_STANDIN_DECLARE
// --- Environment renderer steps of the render-object start-up ---------------------------
