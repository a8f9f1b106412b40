// Terrain and environment services that the world calls before the
// environment subsystem is built.
#pragma once

struct CubeWorld;

// Frees the tile terrain's data held by a world.
void TileTerrain_Free(CubeWorld* world);
// Clears the tile terrain's texture-slot table and edit state of a new world.
void TileTerrain_ClearEditState(CubeWorld* world);
struct QMaterial;
struct Vec3d;
// Clears the tile terrain's further status word that vertical traces reset.
void TileTerrain_ClearStatus(CubeWorld* world);
// The tile terrain's material at a point (NULL: none).
QMaterial* TileTerrain_GetMaterial(CubeWorld* world, const Vec3d* point);
// Clears the occlusion coverage at the start of a frame.
void Occlusion_BeginFrame();
