// The terrain's lightmap calculation: the "Calculate preview lightmaps" and
// "Calculate lightmaps" buttons fill the lightmaps of a terrain's maps. A
// preview lights a whole map per step from the directional light and the
// ambient colour; a full calculation gathers each sample's light with the
// hemicube renderer, a small batch per step, while the level keeps running.
#pragma once

#include <cstdint>

#include "core/mathlib.h"

struct Terrain;
struct TerrainMap;
struct QTask;

constexpr int32_t TERRAINLIGHT_PREVIEW_BATCH = 16768;  // a 128 x 128 map in one step
constexpr int32_t TERRAINLIGHT_FULL_BATCH = 20;        // a hemicube gather each
constexpr int32_t TERRAINLIGHT_RESOLUTION = 64;        // hemicube resolution
constexpr float TERRAINLIGHT_EDGE_SIZE = 0.1f;         // rim softened into the maps beneath

// Starts a calculation (preview 1 or full 0) of every map of the terrain:
// busy, first map, cursors cleared. The lightmaps keep their light until
// the steps write the new texels. Nothing happens without a map.
void Terrain_StartLightmaps(Terrain* terrain, int32_t preview);
// Lights one batch of samples of a map of the terrain; waits (lights
// nothing) without a directional light or a lightmap grid.
void Terrain_LightmapStep(Terrain* terrain, TerrainMap* map, int32_t preview);
// Runs one step for the terrain's current map while it is busy.
void Terrain_RunLightmaps(Terrain* terrain);
// The level's step routine: one step of every busy terrain on the list of
// live terrains, so that a calculation runs wherever the terrain is placed.
void Terrain_StepLightmaps();
// Height of sample (column i, row j) and its normal from central
// differences (indices clamped to the map).
float TerrainMap_SampleNormal(const TerrainMap* map, int32_t row, int32_t column, Vec3* normal);
// 1 while a step is lighting samples.
int Terrain_IsLightingInProgress();
