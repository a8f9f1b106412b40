// Terrain and environment services that the world calls before the
// environment subsystem is built.
#pragma once

#include <cstdint>

#include "core/qtask.h"

struct CubeWorld;

#include "environment/tileterrain.h"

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

// The SectorObject type (a rigid object; an interior object's sector record
// is the view of its sector, Sector_GetView) and the interior-drawing switch.
struct QTask;
extern uint16_t SectorObject_Type;
extern int32_t Sector_InteriorDrawing;
void Sector_Register();
void Sector_Unregister();
// The objects registered in a sector object: their count, and object `index`.
int32_t SectorObject_GetObjectCount(QTask* object);
QTask* SectorObject_GetObject(QTask* object, int32_t index);

struct Mesh;
// Frees the cached per-model data of every forest entry that uses the mesh.
void Forest_DropMesh(const Mesh* mesh);

// A static-lightmap set of one object level: lightmap textures by index.
struct Texture;
struct LightmapSet {
    int32_t count;
    Texture** textures;
};

// Sectors as the object drawing reads them: a sector task's record, the
// rectangles of its visible openings (screen pixels) and whether it is seen
// this frame; the outdoor portal list; the portal-only filter.
struct QTask;
struct SectorRect {
    float x0, y0, x1, y1;
};
struct SectorView {
    int32_t visible;
    int32_t rectCount;
    const SectorRect* rects;
};
// The record of an object's sector (NULL: none known).
const SectorView* Sector_GetView(QTask* sector);
// The outdoor portal list while one exists (NULL: none).
const SectorView* Sector_GetOutdoorView();
// While the portal-only filter is active, objects of other types than the
// two it lets through are not drawn; 1 when an object of the type may be drawn.
int Sector_FilterPasses(uint16_t type);
// Until sectors exist no task is a sector: the drawing tests give a task a
// view (NULL takes it back) and set the outdoor list here.
void Sector_SetView(QTask* sector, const SectorView* view);
void Sector_SetOutdoorView(const SectorView* view);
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
// --- Environment types of the start-up list ----------------------------------------------
// Each creates its task type (no handlers until the environment is built) and
// deletes it again.
#define ENVIRONMENT_STANDIN_TYPES(X)                                                                    \
    X(BspTreeEdit) X(TextureModifier) X(Water) X(EditHazinglayer) X(LightmapInfo) \
    X(FlatWater) X(Forest) X(Wind) X(TerrainLightMap) X(HeightMap)   \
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
// Draws a height-field terrain (its Enter); nothing until the terrain renderer exists.
void TerrainRender_Draw(Terrain* terrain);
