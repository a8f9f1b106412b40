// Height-field terrain: the three task types, module tables and grid files.
#include "environment/terrain.h"

TerrainModule Terrain_State;
uint16_t Terrain_Type = QTASK_TYPE_UNDEFINED;
uint16_t TerrainMap_Type = QTASK_TYPE_UNDEFINED;
uint16_t TerrainMaterial_Type = QTASK_TYPE_UNDEFINED;

void Terrain_Register() {}
void Terrain_Unregister() {}
uint16_t Terrain_GetTypeID() { return Terrain_Type; }
uint16_t TerrainMap_GetTypeID() { return TerrainMap_Type; }
uint16_t TerrainMaterial_GetTypeID() { return TerrainMaterial_Type; }
TerrainMapGeometry TerrainMap_GetGeometry(const TerrainMap*) { return {}; }
void TerrainMap_GridCoords(const TerrainMapGeometry&, double, double, double* u, double* v) { *u = *v = 0; }
int TerrainMap_InnerContains(const TerrainMap*, double, double, int) { return 0; }
Terrain* Terrain_FindAncestor(QTask*) { return nullptr; }
int Terrain_GetMaps(const Terrain*, TerrainMap**, int, int) { return 0; }
void Terrain_CollectMaps(Terrain*) {}
void Terrain_SetCurrent(Terrain*) {}
QMaterial* Terrain_GetGameMaterial(const Terrain*, int) { return nullptr; }
int32_t TerrainMap_ClampSize(int32_t samples) { return samples; }
void TerrainMap_RegisterSlot(TerrainMap*) {}
void TerrainMap_TakeLoadedCopies(TerrainMap*) {}
void TerrainMap_FreeGrids(TerrainMap*) {}
void TerrainMap_LoadFiles(TerrainMap*) {}
void TerrainMap_UpdateLightmapTexture(TerrainMap*) {}
int TerrainMap_WriteFiles(const TerrainMap*, const char*) { return 0; }
int Terrain_QueryPoint(float, float, TerrainPoint*) { return 0; }
int Terrain_IntersectTriangle(const Vec3&, const Vec3&, const Vec3&, const Vec3&, const Vec3&, Vec3*) { return 0; }
double Terrain_SampleHeight(double, double) { return 0; }
void Terrain_GetNextZHandler(QTask*, void*) {}
void Terrain_TraceLinesHandler(QTask*, void*) {}
void TerrainMap_FreePyramid(TerrainMap*) {}
void TerrainMap_FreeCoverage(TerrainMap*) {}
void TerrainMap_BuildPyramid(TerrainMap* const*, int, int) {}
void Terrain_BuildPyramids(Terrain*) {}
void Terrain_BuildCoverage(Terrain*) {}
