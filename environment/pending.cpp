// Neutral stand-ins for the environment services, until the environment subsystem is built.
#include "environment/pending.h"

void TileTerrain_Free(CubeWorld* world) {}
void TileTerrain_ClearEditState(CubeWorld* world) {}
void TileTerrain_ClearStatus(CubeWorld* world) {}
QMaterial* TileTerrain_GetMaterial(CubeWorld* world, const Vec3d* point) { return nullptr; }
void Occlusion_BeginFrame() {}

#include "core/qtask.h"

uint16_t BspGenerationSize_Event = QTASK_EVENT_UNDEFINED;
uint16_t BspGenerationList_Event = QTASK_EVENT_UNDEFINED;
void BspGeneration_InitEvents() {
    BspGenerationSize_Event = TaskEvent_Create(QTask_GetTypeID(), "BspGenerationSize");
    BspGenerationList_Event = TaskEvent_Create(QTask_GetTypeID(), "BspGenerationList");
}
void BspGeneration_QuitEvents() {
    TaskEvent_DeleteAndClear(&BspGenerationList_Event);
    TaskEvent_DeleteAndClear(&BspGenerationSize_Event);
}
uint32_t Lightmap_SampleTexel(void* lightmapSet, int32_t index, float u, float v) { return 0; }

#include "world/rigidobj.h"

uint16_t SectorObject_Type = QTASK_TYPE_UNDEFINED;
int32_t Sector_InteriorDrawing = 1;
void Sector_Register() {
    SectorObject_Type = TaskType_Create(0, sizeof(RigidDynCubeObj), "SectorObject", RigidDynCubeObj_GetTypeID());
}
void Sector_Unregister() {
    TaskType_DeleteAndClear(&SectorObject_Type);
}
int32_t SectorObject_GetObjectCount(QTask* object) { return 0; }
QTask* SectorObject_GetObject(QTask* object, int32_t index) { return nullptr; }
FogSettings Environment_Fog = {{0.0f, 0.0f, 0.0f}, 0.0f, 0};
void Forest_DropMesh(const Mesh* mesh) {}
static QTask* environment_sectorTasks[8];
static const SectorView* environment_sectorViews[8];
static const SectorView* environment_outdoorView;
const SectorView* Sector_GetView(QTask* sector) {
    for (int i = 0; sector != nullptr && i < 8; i++) {
        if (environment_sectorTasks[i] == sector) return environment_sectorViews[i];
    }
    return nullptr;
}
void Sector_SetView(QTask* sector, const SectorView* view) {
    for (int i = 0; i < 8; i++) {
        if (environment_sectorTasks[i] == sector || (view != nullptr && environment_sectorTasks[i] == nullptr)) {
            environment_sectorTasks[i] = view != nullptr ? sector : nullptr;
            environment_sectorViews[i] = view;
            return;
        }
    }
}
const SectorView* Sector_GetOutdoorView() { return environment_outdoorView; }
void Sector_SetOutdoorView(const SectorView* view) { environment_outdoorView = view; }
int Sector_FilterPasses(uint16_t type) { return 1; }
uint16_t SectorInteriorObject_Type = QTASK_TYPE_UNDEFINED;
void SectorInteriorObject_Register() {
    SectorInteriorObject_Type =
        TaskType_Create(0, int32_t(sizeof(RigidDynCubeObj)), "SectorInteriorObject", RigidDynCubeObj_Type);
}
void SectorInteriorObject_Unregister() { TaskType_DeleteAndClear(&SectorInteriorObject_Type); }
int Sector_RegisterObject(QTask* object, QTask* candidate, CubeWorld* world, const Vec3d* point) { return 0; }
void Sector_RemoveObject(QTask* object) {}

// --- Discard areas and the terrain's update handlers ---------------------------------
// Until the editing tools exist, the terrain's updates only clamp, register
// the map slots, (re)load the grids and rebuild pyramids and coverage.
#include "environment/terrain.h"

TerrainDiscardMesh* TerrainDiscardMesh_New() { return nullptr; }
void TerrainDiscardMesh_Free(TerrainDiscardMesh* mesh) {}
void TerrainDiscardMesh_Init(TerrainDiscardMesh* mesh, double cx, double cy, float width, float height) {}
uint16_t DiscardTask_GetUpdateDiscardMeshEvent() { return QTASK_EVENT_UNDEFINED; }
bool DiscardArea_ContainsPoint(const QTask* terrain, float x, float y) { return false; }
void Terrain_UpdateDiscardMeshHandler(QTask* task, void* data) {}
void TerrainRender_Draw(Terrain* terrain) {}
void Terrain_UpdateInternalDataHandler(QTask* task, void* data) {
    Terrain* terrain = reinterpret_cast<Terrain*>(task);
    terrain->shadowSamples = terrain->shadowSamples < 1 ? 1 : (terrain->shadowSamples > 4 ? 4 : terrain->shadowSamples);
    terrain->shadowSpread = terrain->shadowSpread < 1.0f ? 1.0f : (terrain->shadowSpread > 10.0f ? 10.0f : terrain->shadowSpread);
    Terrain_CollectMaps(terrain);
    if (terrain->updateSubmaps) {
        Terrain_BuildCoverage(terrain);
    }
    Terrain_BuildPyramids(terrain);
}
void TerrainMap_UpdateInternalDataHandler(QTask* task, void* data) {
    TerrainMap* map = reinterpret_cast<TerrainMap*>(task);
    map->softenEdgeSize = map->softenEdgeSize < 0.05f ? 0.05f : (map->softenEdgeSize > 0.5f ? 0.5f : map->softenEdgeSize);
    Terrain_State.pyramidsUpToDate = 1;
    Terrain* terrain = Terrain_FindAncestor(task);
    if (terrain != nullptr) {
        map->position.z = terrain->position.z;
    }
    if (!map->idRegistered) {
        TerrainMap_RegisterSlot(map);
    }
    map->mapWidth = TerrainMap_ClampSize(map->mapWidth);
    map->mapHeight = TerrainMap_ClampSize(map->mapHeight);
    if (map->reloadRequest) {
        TerrainMap_TakeLoadedCopies(map);
        TerrainMap_FreeGrids(map);
        TerrainMap_LoadFiles(map);
        if (terrain != nullptr) {
            Terrain_BuildCoverage(terrain);
        }
        map->reloadRequest = 0;
        Terrain_State.pyramidsUpToDate = 0;
    }
    if (!Terrain_State.pyramidsUpToDate && terrain != nullptr) {
        Terrain_BuildPyramids(terrain);
        Terrain_State.pyramidsUpToDate = 1;
    }
}
