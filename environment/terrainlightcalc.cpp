// The terrain's lightmap calculation (see terrainlightcalc.h).
#include "environment/terrainlightcalc.h"

#include <algorithm>

#include "core/flowclock.h"
#include "core/qtask.h"
#include "environment/globallight.h"
#include "environment/dirlight.h"
#include "environment/hemicube.h"
#include "environment/lightmap.h"
#include "environment/terrain.h"
#include "environment/terrainedit.h"
#include "render/light.h"
#include "render/texture.h"

// Set while a step lights samples.
static int terrainlight_inProgress;

int Terrain_IsLightingInProgress() { return terrainlight_inProgress; }

/*
Terrain_StartLightmaps: the button's start. The lightmap grids keep the
light they hold until the calculation writes each sample's new texel: the
ground queries, the trace answers and the drawing read these grids while
the calculation runs, and a black ground under a running (or waiting)
calculation would put the level in the dark for its whole length. A
terrain without maps has nothing to light and stays idle.
*/
void Terrain_StartLightmaps(Terrain* terrain, int32_t preview) {
    TerrainMap* maps[TERRAIN_MAX_MAPS];
    const int count = Terrain_GetMaps(terrain, maps, TERRAIN_MAX_MAPS, 0);
    if (count == 0) {
        return;
    }
    TerrainLightmapCalc& calc = terrain->lightmapCalc;
    calc.preview = preview;
    terrain->lightmapsInvalid = 0;
    calc.busy = 1;
    calc.map = 0;
    calc.column = calc.row = 0;
    calc.samplesDone = 0;
    calc.samplesTotal = 0;
    for (int k = 0; k < count; k++) {
        calc.samplesTotal += maps[k]->loadedWidth * maps[k]->loadedHeight;
    }
}

float TerrainMap_SampleNormal(const TerrainMap* map, int32_t row, int32_t column, Vec3* normal) {
    const int32_t n = map->loadedWidth;
    const int32_t m = map->loadedHeight;
    auto h = [&](int32_t i, int32_t j) {
        i = std::clamp(i, 0, n - 1);
        j = std::clamp(j, 0, m - 1);
        return map->heights[size_t(j) * size_t(n) + size_t(i)];
    };
    const TerrainMapGeometry g = TerrainMap_GetGeometry(map);
    Vec3d d{double(h(column - 1, row) - h(column + 1, row)), double(h(column, row - 1) - h(column, row + 1)),
            g.cx + g.cy};
    Vec3d_Normalize(&d);
    *normal = Vec3{float(d.x), float(d.y), float(d.z)};
    return h(column, row);
}

// The topmost ancestor of a task: the scene the hemicube draws.
static QTask* TerrainLight_SceneRoot(Terrain* terrain) {
    QTask* task = &terrain->base.obj.task;
    while (task->parent != nullptr) {
        task = task->parent;
    }
    return task;
}

// A preview texel: the direct light on the normal plus the ambient colour, halved.
static uint32_t TerrainLight_PreviewTexel(const Vec3& normal, const Lightsource& light, const float ambient[3]) {
    const float d = normal.x * light.direction[0] + normal.y * light.direction[1] + normal.z * light.direction[2];
    uint32_t texel = 0xFF000000u;
    for (int k = 0; k < 3; k++) {
        const float direct = d > 0.0f ? d * light.colour[k] : 0.0f;
        const float c = std::min((direct + ambient[k]) * 0.5f, 1.0f);
        texel |= uint32_t(int32_t(c * 255.0f)) << (16 - 8 * k);
    }
    return texel;
}

// The map's lightmap texture, downloaded again from its grid.
static void TerrainLight_Download(TerrainMap* map) {
    if (!map->textureExists) {
        TerrainMap_UpdateLightmapTexture(map);
        return;
    }
    const uint32_t w = uint32_t(map->loadedWidth), h = uint32_t(map->loadedHeight);
    Texture_Download(&map->lightmapTexture, nullptr, w * 4, w, h, TEXFMT_A8R8G8B8, map->lightmap);
}

// Moves on after a finished map: its rim softened into the maps beneath,
// then the next map, or the end of the calculation.
static void TerrainLight_FinishMap(Terrain* terrain, TerrainMap* map) {
    TerrainMap_SoftenLightmapEdges(terrain, map, TERRAINLIGHT_EDGE_SIZE);
    TerrainLightmapCalc& calc = terrain->lightmapCalc;
    calc.column = calc.row = 0;
    TerrainMap* maps[TERRAIN_MAX_MAPS];
    const int count = Terrain_GetMaps(terrain, maps, TERRAIN_MAX_MAPS, 0);
    int index = 0;
    while (index < count && maps[index] != map) {
        index++;
    }
    if (index + 1 < count) {
        calc.map = index + 1;
    } else {
        calc.busy = 0;
        Terrain_State.mapsChanged = 1;
    }
}

/*
Terrain_LightmapStep: one batch of samples from the cursor on, row by row.
A full sample is a hemicube gather whose texel the renderer writes at the
next gather or at its end (within this step). The radiosity settings fall
back to intensity 0, gamma 1, fadeout 1 and softness 0.18 without a global
light.
*/
void Terrain_LightmapStep(Terrain* terrain, TerrainMap* map, int32_t preview) {
    const int32_t batch = preview ? TERRAINLIGHT_PREVIEW_BATCH : TERRAINLIGHT_FULL_BATCH;
    Flow_SuspendTiming();
    terrainlight_inProgress = 1;
    const float* ambient = Environment_Light.terrain.ambient;
    const GlobalLight* global = GlobalLight_GetCurrent();
    const float intensity = global != nullptr ? global->radiosityIntensity : 0.0f;
    const float gamma = global != nullptr ? global->radiosityGamma : 1.0f;
    const float fadeout = global != nullptr ? global->radiosityFadeout : 1.0f;
    const float softness = global != nullptr ? global->radiositySoftness : 0.18f;
    LightHemicube* hemicube = LightHemicube_Create(TERRAINLIGHT_RESOLUTION);
    HemicubeRenderer_Begin(ambient, TERRAINLIGHT_RESOLUTION, TerrainLight_SceneRoot(terrain), intensity, gamma,
                           fadeout, softness, hemicube->topFactors, hemicube->sideFactors, 1, nullptr);
    const Lightsource* light = Dirlight_GetCurrentRecord();
    TerrainLightmapCalc& calc = terrain->lightmapCalc;
    if (map->lightmap != nullptr && map->heights != nullptr && light != nullptr) {
        const TerrainMapGeometry g = TerrainMap_GetGeometry(map);
        const Vec3d& t = terrain->position;
        const int32_t n = map->loadedWidth, m = map->loadedHeight;
        int32_t lit = 0;
        int32_t i = std::clamp(calc.column, 0, n);
        int32_t j = std::clamp(calc.row, 0, m);
        while (lit < batch && j < m) {
            const double x = g.x - g.w / 2.0 + (i + 0.5) * g.cx - t.x;
            const double y = g.y - g.h / 2.0 + (j + 0.5) * g.cy - t.y;
            uint32_t* texel = &map->lightmap[size_t(j) * size_t(n) + size_t(i)];
            if (preview) {
                Vec3 normal;
                TerrainMap_SampleNormal(map, j, i, &normal);
                *texel = TerrainLight_PreviewTexel(normal, *light, ambient);
            } else {
                // The point query answers for the current terrain; another
                // terrain's sample takes its own map's height and normal.
                TerrainPoint p{};
                if (Terrain_State.current != terrain || !Terrain_QueryPoint(float(x), float(y), &p)) {
                    p.height = TerrainMap_SampleNormal(map, j, i, &p.normal);
                }
                Matrix33 frame;
                Matrix_FromDirection3(p.normal, &frame);
                HemicubeRenderer_Gather(frame, texel, Vec3d{x + t.x, y + t.y, double(p.height) + t.z});
            }
            lit++;
            if (++i == n) {
                i = 0;
                j++;
            }
        }
        calc.column = i;
        calc.row = j;
        calc.samplesDone += lit;
        if (lit < batch) {
            // Written out before the texture is made from the grid.
            HemicubeRenderer_End();
            TerrainLight_FinishMap(terrain, map);
        }
        TerrainLight_Download(map);
    }
    HemicubeRenderer_End();
    LightHemicube_Free(hemicube);
    terrainlight_inProgress = 0;
    Flow_ResumeTiming();
}

void Terrain_RunLightmaps(Terrain* terrain) {
    TerrainLightmapCalc& calc = terrain->lightmapCalc;
    if (!calc.busy) {
        return;
    }
    TerrainMap* maps[TERRAIN_MAX_MAPS];
    const int count = Terrain_GetMaps(terrain, maps, TERRAIN_MAX_MAPS, 0);
    if (calc.map < 0 || calc.map >= count) {
        // The maps changed under the calculation: nothing is left to light.
        calc.busy = 0;
        return;
    }
    Terrain_LightmapStep(terrain, maps[calc.map], calc.preview);
}

/*
Terrain_StepLightmaps: the level's step routine. Level files put the terrain
under a Static container, which runs none of its children, so the
calculations are driven from the list of live terrains instead: each busy
terrain lights one batch per step wherever it was placed.
*/
void Terrain_StepLightmaps() {
    QTaskList* terrains = Terrain_State.terrains;
    if (terrains == nullptr) {
        return;
    }
    // A step never adds or removes terrains, but index by index keeps the
    // walk within the list should one go meanwhile.
    for (int t = 0; t < terrains->count; t++) {
        Terrain_RunLightmaps(reinterpret_cast<Terrain*>(terrains->items[t]));
    }
}
