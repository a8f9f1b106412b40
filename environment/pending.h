// Terrain and environment services that the world calls before the
// environment subsystem is built.
#pragma once

#include <cstdint>

#include "core/qtask.h"

struct CubeWorld;

#include "environment/tileterrain.h"

// A texel of lightmap `index` of an object's lightmap set at (u, v), as packed
// 8-bit red, green and blue (red highest).
uint32_t Lightmap_SampleTexel(void* lightmapSet, int32_t index, float u, float v);


// A static-lightmap set of one object level: lightmap textures by index.
struct Texture;
struct LightmapSet {
    int32_t count;
    Texture** textures;
};

// --- Environment types of the start-up list ----------------------------------------------
// Each creates its task type (no handlers until the environment is built) and
// deletes it again.
#define ENVIRONMENT_STANDIN_TYPES(X) \
    X(Water)                         \
    X(EditHazinglayer)               \
    X(LightmapInfo)                  \
    X(FlatWater)                     \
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
// --- Terrain lightmap calculation ----------------------------------------------------------
// Starts a full (preview 0) or preview (1) lightmap calculation of a terrain;
// nothing is calculated until the lightmap calculation exists.
struct Terrain;
void Terrain_StartLightmapCalculation(Terrain* terrain, int preview);
// --- Environment renderer steps of the render-object start-up ---------------------------
// The lightmap and water renderers; each undone by its pair. Nothing is
// drawn by them until the environment is built.
void LightmapDraw_Init();
void LightmapDraw_Quit();
void WaterRender_Init();
void WaterRender_Quit();
