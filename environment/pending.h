// Terrain and environment services that the world calls before the
// environment subsystem is built.
#pragma once

#include <cstdint>

struct CubeWorld;

// The tile terrain's octree as the world's drawing walk reads it: a node
// holds the node index of each stored child, each child's orientation code
// (0 to 7) relative to the node, the child mask and the node's leaf cell.
struct TileTerrainNode {
    uint16_t children[8];
    uint8_t orientation[8];
    uint8_t childMask;        // bit k while stored child k exists
    const void* leaf;
};
constexpr int32_t TILETERRAIN_ROOT_NODE = 1;   // node 0 is never visited
struct TileTerrain {
    const TileTerrainNode* nodes;
    int32_t nodeCount;
};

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

// The BSP generator's events (the rigid objects answer them) and their set-up.
extern uint16_t BspGenerationSize_Event;
extern uint16_t BspGenerationList_Event;
void BspGeneration_InitEvents();
void BspGeneration_QuitEvents();
// A texel of lightmap `index` of an object's lightmap set at (u, v), as packed
// 8-bit red, green and blue (red highest).
uint32_t Lightmap_SampleTexel(void* lightmapSet, int32_t index, float u, float v);

// --- Sectors and interiors ------------------------------------------------------------
// The base type of objects that stand in buildings' rooms (a RigidDynCubeObj
// with no handlers of its own until rooms exist), and the rooms' object
// registration (nothing is registered: 0).
struct QTask;
struct Vec3d;
extern uint16_t SectorInteriorObject_Type;
void SectorInteriorObject_Register();
void SectorInteriorObject_Unregister();
int Sector_RegisterObject(QTask* object, QTask* candidate, CubeWorld* world, const Vec3d* point);
void Sector_RemoveObject(QTask* object);
