// Height-field terrain editing: the update handlers of Terrain and
// TerrainMap, which run the level designer's push buttons (Generate, Clear,
// Apply, Sample, Soften, Syncronize maps, Import DEM, Update submaps), the
// four samplers those tools read the terrain through, and the USGS DEM
// elevation importer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mathlib.h"

struct QTask;
struct Terrain;
struct TerrainMap;

// --- Samplers ----------------------------------------------------------------------
// x, y relative to the terrain's "Position". Without `from` the maps are
// tried from the last child back to the first; with it, only the maps
// before it (the maps beneath it). Maps being sampled are skipped. A point
// that no map contains gives 0 (height 0, material 0, black).
float TerrainMaps_SampleHeightLinear(const TerrainMap* from, const Terrain* terrain, double x, double y);
float TerrainMaps_SampleHeightCubic(const TerrainMap* from, const Terrain* terrain, double x, double y);
uint8_t TerrainMaps_SampleMaterial(const TerrainMap* from, const Terrain* terrain, double x, double y);
Vec3 TerrainMaps_SampleLight(const TerrainMap* from, const Terrain* terrain, double x, double y);

// --- Operations --------------------------------------------------------------------
// Raises the heights of every map under a round brush (radius `size`, world
// units) by w x size x strength, w = ((cos(d pi) + 1) / 2)^power.
void Terrain_StampBrush(Terrain* terrain, float size, float strength, float power, const Vec3d* centre);
// "Generate": seeds the generator from the clock and stamps the brushes.
void Terrain_Generate(Terrain* terrain);
// "Apply" / "Sample": snaps the map to the reference map's grid and resamples it.
void TerrainMap_Resample(TerrainMap* reference, TerrainMap* map, Terrain* terrain);
void TerrainMap_SoftenEdges(TerrainMap* map, Terrain* terrain, float edgeSize);
void TerrainMap_SoftenLightmapEdges(Terrain* terrain, TerrainMap* map, float edgeSize);
void TerrainMap_Synchronise(TerrainMap* map, Terrain* terrain);
// Imports heights from a DEM file named by a LOCAL: or MISSION: path (or one
// without a device); 1 when the heights changed, 0 when the name or the
// file was refused (the map is then unchanged, a warning says why).
int TerrainMap_ImportDem(TerrainMap* map, const char* fileName);
// The importer on a file held in memory.
int TerrainMap_ImportDemData(TerrainMap* map, const uint8_t* data, size_t size);
// 1 when a "DEM File name" may be read: no "..", not absolute, and no
// device other than LOCAL: or MISSION:.
int TerrainEdit_IsSafeDemName(const char* fileName);

// The clock that seeds "Generate" (milliseconds since start-up); tests set
// their own. NULL restores the timer.
using TerrainEditClock = uint32_t (*)();
void TerrainEdit_SetClock(TerrainEditClock clock);
