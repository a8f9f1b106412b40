// Height-field terrain: the Terrain, TerrainMap and TerrainMaterial task
// types, their parameters, the module's slot tables and the terrain list.
#include "environment/terrain.h"
#include "environment/terrainlightcalc.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/resource.h"
#include "core/file.h"
#include "environment/discard.h"
#include "environment/terrainrender.h"
#include "game/game.h"
#include "render/direct3d.h"
#include "render/envmap.h"
#include "world/cubeworld.h"

// Manages height-field terrains as small task trees, where a terrain finds its maps and materials
// among its direct children and a map finds its terrain by walking up its parents. Terrain_State
// is shared by them all: it holds the ID slots, the terrain list, the current terrain and its
// collected maps. Creating a map or material only proposes an ID, the first update claims the slot
// and deletion gives it back. Changes to the children mark the pyramids or materials as stale.
// Terrain_Register has to run before any of these tasks exist, and Terrain_Unregister takes the
// module down again.
TerrainModule Terrain_State;
uint16_t Terrain_Type = QTASK_TYPE_UNDEFINED;
uint16_t TerrainMap_Type = QTASK_TYPE_UNDEFINED;
uint16_t TerrainMaterial_Type = QTASK_TYPE_UNDEFINED;

// The terrain's class flag: queries ask the terrains through the always-tested list only.
constexpr uint32_t TERRAIN_CLASS_FLAGS = 0x80000000u;
// These are the counts handed to ParamList_Create, so a parameter added in Terrain_BuildParams
// needs a look at the matching count here.
constexpr int TERRAIN_PARAMS = 21;
constexpr int TERRAINMAP_PARAMS = 12;
constexpr int TERRAINMATERIAL_PARAMS = 7;

static ParamList* terrain_params;
static ParamList* terrainmap_params;
static ParamList* terrainmaterial_params;

// The three casts check nothing and rely on each structure beginning with its task record. Code
// that walks a task tree must test the type with TaskType_IsA first, as Terrain_GetMaps does.
static Terrain* AsTerrain(QTask* task) { return reinterpret_cast<Terrain*>(task); }
static TerrainMap* AsMap(QTask* task) { return reinterpret_cast<TerrainMap*>(task); }
static TerrainMaterial* AsMaterial(QTask* task) { return reinterpret_cast<TerrainMaterial*>(task); }

// ---------------------------------------------------------------------------
// Maps of a terrain

TerrainMapGeometry TerrainMap_GetGeometry(const TerrainMap* map) {
    // Reads the loaded copies and not the editable parameters, so a new position or world size has
    // no effect on the geometry until TerrainMap_TakeLoadedCopies has run.
    TerrainMapGeometry g;
    g.x = map->loadedPosition.x;
    g.y = map->loadedPosition.y;
    g.z = map->loadedPosition.z;
    g.w = double(map->loadedWorldWidth) * TERRAIN_WORLD_METER;
    g.h = double(map->loadedWorldHeight) * TERRAIN_WORLD_METER;
    g.n = map->loadedWidth;
    g.m = map->loadedHeight;
    // The cell size is the extent divided by the number of samples, not by the number of gaps:
    // 1000 m over 128 samples gives cells of 7.8125 m, expressed in world units. A map without
    // samples gets 0 instead of a division by zero.
    g.cx = g.n > 0 ? g.w / g.n : 0.0;
    g.cy = g.m > 0 ? g.h / g.m : 0.0;
    return g;
}


// Tests the point in grid coordinates against the first and last sample. With 128 samples the
// inclusive test accepts 0 to 127 on each axis, while the strict one rejects exactly 0 and exactly
// 127. Anything past the last sample is outside, even where the world rectangle still covers it.
int TerrainMap_InnerContains(const TerrainMap* map, double x, double y, int inclusive) {
    TerrainMapGeometry g = TerrainMap_GetGeometry(map);
    // A map whose grids are not loaded contains no point. Leaving here also keeps a zero cell size
    // out of the grid conversion.
    if (g.n <= 0 || g.m <= 0 || g.cx == 0.0 || g.cy == 0.0) {
        return 0;
    }
    double u, v;
    TerrainMap_GridCoords(g, x, y, &u, &v);
    if (inclusive) {
        return u >= 0 && u <= g.n - 1 && v >= 0 && v <= g.m - 1;
    }
    return u > 0 && u < g.n - 1 && v > 0 && v < g.m - 1;
}

// The search starts at the parent, so a terrain passed in is never its own answer, and the nearest
// terrain above wins. The check for an undefined type lets this run while the Terrain type is not
// registered; the result is then nullptr.
Terrain* Terrain_FindAncestor(QTask* task) {
    for (QTask* t = task != nullptr ? task->parent : nullptr; t != nullptr; t = t->parent) {
        if (Terrain_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(t->type, Terrain_Type)) {
            return AsTerrain(t);
        }
    }
    return nullptr;
}

// Fills the array with the direct map children in sibling order and returns how many were stored.
// Maps beyond the maximum are silently left out, so a result equal to the maximum may be
// incomplete. Refused maps are skipped in every case, sampling ones only on request.
int Terrain_GetMaps(const Terrain* terrain, TerrainMap** out, int maximum, int skipSampling) {
    int count = 0;
    // The child walk takes a non-const task, hence the cast; nothing is changed through it here.
    QTask* self = const_cast<QTask*>(&terrain->base.obj.task);
    for (QTask* child = Task_GetFirstChild(self); child != nullptr && count < maximum;
         child = Task_GetNextSibling(child)) {
        if (!TaskType_IsA(child->type, TerrainMap_Type)) {
            continue;
        }
        if ((skipSampling && AsMap(child)->sampling) || AsMap(child)->refused) {
            continue;
        }
        out[count++] = AsMap(child);
    }
    return count;
}

// Keeps plain pointers to the maps, including those being sampled. The array does not follow later
// changes among the children by itself, which is why TerrainMap_DeleteHandler takes its own entry
// out.
void Terrain_CollectMaps(Terrain* terrain) {
    Terrain_State.mapsCollected = Terrain_GetMaps(terrain, Terrain_State.maps, TERRAIN_MAX_MAPS, 0);
}

// The current terrain and the collected maps change together, so that a query never pairs one
// terrain with the maps of another. For nullptr the old pointers stay in the array, but a count of
// 0 hides them.
void Terrain_SetCurrent(Terrain* terrain) {
    Terrain_State.current = terrain;
    if (terrain != nullptr) {
        Terrain_CollectMaps(terrain);
    } else {
        Terrain_State.mapsCollected = 0;
    }
}

// The first material child with the requested ID decides. If its game material index is out of
// range, or the terrain has no world, the answer is nullptr and no further child is tried. Callers
// must also expect nullptr when no child has the ID.
QMaterial* Terrain_GetGameMaterial(const Terrain* terrain, int materialNumber) {
    QTask* self = const_cast<QTask*>(&terrain->base.obj.task);
    for (QTask* child = Task_GetFirstChild(self); child != nullptr; child = Task_GetNextSibling(child)) {
        if (!TaskType_IsA(child->type, TerrainMaterial_Type) || AsMaterial(child)->id != materialNumber) {
            continue;
        }
        int32_t index = AsMaterial(child)->gameMaterial;
        if (index < 0 || index >= CUBEWORLD_MATERIALS || terrain->world == nullptr) {
            return nullptr;
        }
        return CubeWorld_GetMaterial(terrain->world, index);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Slots

// The default "ID" of a new map or material: the first slot not taken; a full table is fatal.
static int32_t Terrain_FirstFreeSlot(const uint8_t* slots, int count, const char* fullText) {
    // The slot is looked up but not reserved. With slots 0 and 1 taken the answer is 2, and it
    // stays 2 until some first update claims that slot.
    for (int slot = 0; slot < count; slot++) {
        if (!slots[slot]) {
            return slot;
        }
    }
    // No value is returned after this call, so the function depends on PC_Fatal not coming back.
    PC_Fatal("%s", fullText);
}

// Rounds up to a power of two, with 2 as the smallest result: 0 gives 2, 128 stays 128 and 129
// becomes 256. The limit is applied before the rounding, so the result stays within
// TERRAIN_MAX_SAMPLES only while that limit is itself a power of two.
int32_t TerrainMap_ClampSize(int32_t samples) {
    if (samples < 1) {
        samples = 1;
    }
    if (samples > TERRAIN_MAX_SAMPLES) {
        samples = TERRAIN_MAX_SAMPLES;
    }
    int32_t size = 2;
    while (size < samples) {
        size <<= 1;
    }
    return size;
}

/*
Terrain_ClampWorldSize: sizes outside the range made coverage offsets and
the renderer's grid positions overflow, and negative or huge ones moved
query hits; they are clamped on every update and reported once per change.
*/
float Terrain_ClampWorldSize(float metres, const char* owner, int id, const char* parameter) {
    float clamped = metres;
    // This test comes first because NaN fails both range comparisons and would otherwise pass
    // through unchanged. Infinities end up here too, so they become 1000 m and not the nearest
    // limit.
    if (!std::isfinite(metres)) {
        clamped = 1000.0f;
    } else if (metres < TERRAIN_MIN_WORLD_SIZE) {
        clamped = TERRAIN_MIN_WORLD_SIZE;
    } else if (metres > TERRAIN_MAX_WORLD_SIZE) {
        clamped = TERRAIN_MAX_WORLD_SIZE;
    }
    // NaN differs from every number, so a replaced NaN is reported as well. The caller has to
    // store the returned value, or the same warning comes back on the next update.
    if (clamped != metres) {
        // A negative ID stands for an owner without a number, and the message then leaves the
        // number out.
        if (id >= 0) {
            PC_Warning("%s %d: \"%s\" %g m outside %g..%g m, set to %g", owner, id, parameter, double(metres),
                       double(TERRAIN_MIN_WORLD_SIZE), double(TERRAIN_MAX_WORLD_SIZE), double(clamped));
        } else {
            PC_Warning("%s: \"%s\" %g m outside %g..%g m, set to %g", owner, parameter, double(metres),
                       double(TERRAIN_MIN_WORLD_SIZE), double(TERRAIN_MAX_WORLD_SIZE), double(clamped));
        }
    }
    return clamped;
}

/*
TerrainMap_RegisterSlot: the first update claims the map's "ID". The ID
indexes a table of ten: one read from an object file outside it is fatal
instead of writing past the table.
*/
void TerrainMap_RegisterSlot(TerrainMap* map) {
    // The range check has to precede the table access below, because the ID may hold whatever was
    // loaded into the parameter.
    if (map->id < 0 || map->id >= TERRAIN_MAX_MAPS) {
        PC_Fatal("Heightmap ID %d out of range (0 to 9)", map->id);
    }
    if (Terrain_State.mapSlots[map->id]) {
        PC_Fatal("Duplicate heightmap IDs");
    }
    // The slot and the flag are set together. The flag records that this map owns the slot, so
    // that deleting a map which never claimed one cannot release the slot of another map with the
    // same ID.
    Terrain_State.mapSlots[map->id] = 1;
    map->idRegistered = 1;
}

// Makes the current parameters the ones TerrainMap_GetGeometry works with. The sample counts are
// not touched, since loadedWidth and loadedHeight describe the grids in memory and not what the
// parameters ask for.
void TerrainMap_TakeLoadedCopies(TerrainMap* map) {
    map->loadedPosition = map->position;
    map->loadedWorldWidth = map->worldWidth;
    map->loadedWorldHeight = map->worldHeight;
}

// ---------------------------------------------------------------------------
// Terrain

static void Terrain_SetDefaults(Terrain* t) {
    t->position = {0, 0, 0};
    t->worldWidth = 1000.0f;
    t->worldHeight = 1000.0f;
    t->detail = 0.2f;
    t->adaption = 0.0f;
    t->brushSize = 100.0f;
    t->brushPower = 1.0f;
    // The push buttons start released, so a new terrain does not begin any of these operations by
    // itself.
    t->syncMaps = t->updateSubmaps = t->calcLightmaps = t->calcPreviewLightmaps = 0;
    t->shadowSamples = 2;
    t->shadowSpread = 1.0f;
    t->clear = t->generate = 0;
    t->minBrushSize = 10.0f;
    t->maxBrushSize = 200.0f;
    t->minBrushPower = 0.9f;
    t->maxBrushPower = 1.1f;
    t->brushCount = 1000;
}

// Passes the rectangle on in world units, while the terrain holds its sizes in metres. It uses the
// values at the time of the call, so it has to run again when the position or a size changes.
static void Terrain_InitDiscardMesh(Terrain* t) {
    if (t->discardMesh != nullptr) {
        TerrainDiscardMesh_Init(t->discardMesh, t->position.x, t->position.y, t->worldWidth * TERRAIN_WORLD_METER,
                                t->worldHeight * TERRAIN_WORLD_METER);
    }
}

/*
Terrain_CreateHandler: defaults, the current world, the terrain list as that
world's always-tested list (a full list is fatal), the discard mesh over the
terrain's rectangle, then the pyramids and the collected maps.
*/
static void Terrain_CreateHandler(QTask* task, void*) {
    Terrain* t = AsTerrain(task);
    DynCubeObj_Init(&t->base);
    // The defaults must be in place before the discard mesh is set up further down, because its
    // rectangle is taken from the position and sizes set here.
    Terrain_SetDefaults(t);
    t->lightmapCalc = {};
    t->lightmapsInvalid = 1;
    t->pyramidsAwaitLoad = 0;
    t->world = Game_GetCurrentWorld();
    if (t->world != nullptr) {
        // The world receives the shared list itself and not a copy, so this terrain, added just
        // below, and any later one become visible to it without another assignment.
        t->world->alwaysTested = Terrain_State.terrains;
    }
    QTaskList_Add(Terrain_State.terrains, task);
    t->discardMesh = TerrainDiscardMesh_New();
    Terrain_InitDiscardMesh(t);
    Terrain_BuildPyramids(t);
    Terrain_CollectMaps(t);
}

static void Terrain_DeleteHandler(QTask* task, void*) {
    Terrain* t = AsTerrain(task);
    // The terrain has to leave the list before the count is tested below; otherwise the last
    // terrain would still count itself and the world would keep pointing at the list.
    QTaskList_RemoveIfPresent(Terrain_State.terrains, task);
    // The queries must not reach a deleted terrain's maps.
    if (Terrain_State.current == t) {
        Terrain_SetCurrent(nullptr);
    }
    // The world's pointer is cleared only if it still refers to this module's list and no terrain
    // is left in it, since the remaining terrains are reached through the same pointer.
    if (t->world != nullptr && t->world->alwaysTested == Terrain_State.terrains &&
        Terrain_State.terrains->count == 0) {
        t->world->alwaysTested = nullptr;
    }
    TerrainDiscardMesh_Free(t->discardMesh);
    t->discardMesh = nullptr;
}

// Entering a terrain draws it. Terrain_Register also ties this handler to the environment-map
// event, so a change here affects both passes.
static void Terrain_EnterHandler(QTask* task, void*) { TerrainRender_DrawTerrain(AsTerrain(task)); }

// After a level load: current, maps collected, every pyramid rebuilt.
static void Terrain_AfterLoadHandler(QTask* task, void*) {
    Terrain* t = AsTerrain(task);
    // If several terrains are loaded, the last one to receive this event stays current.
    Terrain_SetCurrent(t);
    Terrain_BuildPyramids(t);
}

// Every terrain shares this one list. The caller gets a pointer to it, which stays valid only
// until Terrain_Unregister frees the list.
static void Terrain_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = terrain_params; }

// After a load that made the map under a terrain it did not make: the
// rebuild its statement left waiting (the terrain's own event does it otherwise).
static void TerrainMap_AfterLoadHandler(QTask* task, void*) {
    Terrain* terrain = Terrain_FindAncestor(task);
    // A map without a terrain above it, or whose terrain is not waiting, needs no work here.
    if (terrain != nullptr && terrain->pyramidsAwaitLoad) {
        Terrain_BuildPyramids(terrain);
    }
}

// ---------------------------------------------------------------------------
// TerrainMap

/*
TerrainMap_CreateHandler: the first free slot as the default "ID" (taken for
good at the first update); position and sizes from the parent terrain; the
grids are loaded by the first update.
*/
static void TerrainMap_CreateHandler(QTask* task, void*) {
    TerrainMap* map = AsMap(task);
    // Only a proposal: the value is an ordinary parameter and can still be replaced before the
    // first update claims it.
    map->id = Terrain_FirstFreeSlot(Terrain_State.mapSlots, TERRAIN_MAX_MAPS, "Too many heightmaps");
    Terrain* terrain = Terrain_FindAncestor(task);
    if (terrain != nullptr) {
        map->position = terrain->position;
        map->worldWidth = terrain->worldWidth;
        map->worldHeight = terrain->worldHeight;
    } else {
        map->position = {0, 0, 0};
        map->worldWidth = map->worldHeight = 1000.0f;
    }
    // Has to follow the assignments above, so that the loaded copies hold real values from the
    // start and not whatever was in memory.
    TerrainMap_TakeLoadedCopies(map);
    map->mapWidth = map->mapHeight = 128;
    // Zero samples mark the grids as not loaded. TerrainMap_GetGeometry then yields zero cells,
    // and TerrainMap_InnerContains answers no for every point.
    map->loadedWidth = map->loadedHeight = 0;
    map->apply = map->sample = map->softenEdges = map->importDem = 0;
    map->softenEdgeSize = 0.1f;
    map->demFileName[0] = '\0';
    // The grid pointers and the zeroed pyramid and coverage tables give the delete handler a
    // defined state to free, even if the map goes away before its first update.
    map->heights = nullptr;
    map->materials = nullptr;
    map->lightmap = nullptr;
    std::memset(&map->lightmapTexture, 0, sizeof(map->lightmapTexture));
    map->textureExists = 0;
    map->heightsFromFile = map->materialsFromFile = map->lightmapFromFile = 0;
    map->idRegistered = map->sampling = 0;
    map->heightBytes = 0;
    map->pyramidLevels = 0;
    map->coverageLevels = 0;
    std::memset(map->pyramid, 0, sizeof(map->pyramid));
    std::memset(map->coverage, 0, sizeof(map->coverage));
    map->offsetX = map->offsetY = map->levelShift = 0;
    // Asks the first update to load the grids, as nothing is read from disk here.
    map->reloadRequest = 1;
    Terrain_State.mapCount++;
    Terrain_State.pyramidsUpToDate = 0;
}

/*
TerrainMap_DeleteHandler: the map leaves the coverage grids of its terrain
(its sampling flag hides it), then gives back its slot; a slot that is not
taken means the tables are corrupt.
*/
static void TerrainMap_DeleteHandler(QTask* task, void*) {
    TerrainMap* map = AsMap(task);
    TerrainMap_FreePyramid(map);
    // The map is still a child of its terrain at this point, so without the flag the coverage
    // rebuild below could take it in again although its pyramid has already been freed.
    map->sampling = 1;
    Terrain* terrain = Terrain_FindAncestor(task);
    if (terrain != nullptr) {
        Terrain_BuildCoverage(terrain);
    }
    // A map deleted before its first update never took its slot.
    if (map->idRegistered) {
        // The same ID must still be marked as taken. An ID changed since the claim would release
        // the wrong slot, so a mismatch stops the program instead.
        if (map->id < 0 || map->id >= TERRAIN_MAX_MAPS || !Terrain_State.mapSlots[map->id]) {
            PC_Fatal("ID error in heightmap system");
        }
        Terrain_State.mapSlots[map->id] = 0;
        map->idRegistered = 0;
    }
    TerrainMap_FreeGrids(map);
    // The count stops at 0 and cannot turn negative.
    Terrain_State.mapCount = Terrain_State.mapCount > 0 ? Terrain_State.mapCount - 1 : 0;
    TerrainMap_FreeCoverage(map);
    // The collected array may belong to any terrain, so it is searched directly and not through
    // the parent. Leaving the pointer in would let queries reach a freed map.
    for (int i = 0; i < Terrain_State.mapsCollected; i++) {
        if (Terrain_State.maps[i] == map) {
            // Closes the gap so that the entries stay packed and in order. With four maps and the
            // second one leaving, two pointers move down by one place; for the last entry nothing
            // is moved. The ranges overlap, which is why memcpy would not do.
            std::memmove(&Terrain_State.maps[i], &Terrain_State.maps[i + 1],
                         sizeof(TerrainMap*) * size_t(Terrain_State.mapsCollected - i - 1));
            Terrain_State.mapsCollected--;
            break;
        }
    }
}

static void TerrainMap_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = terrainmap_params; }

// ---------------------------------------------------------------------------
// TerrainMaterial

static void TerrainMaterial_CreateHandler(QTask* task, void*) {
    TerrainMaterial* mat = AsMaterial(task);
    mat->id = Terrain_FirstFreeSlot(Terrain_State.materialSlots, TERRAIN_MAX_MATERIALS, "Too many materials");
    mat->gameMaterial = 0;
    mat->texture[0] = mat->detailTexture[0] = '\0';
    mat->textureScale = 100.0f;
    mat->detailTextureScale = 1.0f;
    mat->mappingStyle = 0;
    std::memset(mat->textures, 0, sizeof(mat->textures));
    mat->textureLoaded[0] = mat->textureLoaded[1] = 0;
    mat->textureMissing[0] = mat->textureMissing[1] = 0;
    // Empty loaded names match empty parameters, so a material without textures leaves
    // TerrainMaterial_SetTexture early on its first update.
    mat->loadedName[0][0] = mat->loadedName[1][0] = '\0';
    mat->idRegistered = 0;
    // A new material affects what is drawn and what was built from the materials, so both are
    // flagged here and the work itself is left for later.
    Terrain_State.materialsChanged = 1;
    Terrain_State.pyramidsUpToDate = 0;
}

// Frees the texture only if one was loaded, then clears the record and the flag. Calling it again
// for the same index does nothing more, so callers need not check first.
static void TerrainMaterial_ReleaseTexture(TerrainMaterial* mat, int k) {
    if (mat->textureLoaded[k]) {
        Texture_DeAlloc(&mat->textures[k]);
    }
    std::memset(&mat->textures[k], 0, sizeof(mat->textures[k]));
    mat->textureLoaded[k] = 0;
}

/*
TerrainMaterial_SetTexture: a texture name keeps only its file name and is
looked up in the mission's textures folder. A name whose file is not there
stays as the designer wrote it (so that saving the level keeps it) and is
flagged missing, with one warning per name; nothing is loaded.
*/
static void TerrainMaterial_SetTexture(TerrainMaterial* mat, int k, char* name, size_t size) {
    // Guarantees an end to the string before any of the searches below, in case the text fills the
    // whole field.
    name[size - 1] = '\0';
    if (name[0] != '\0' && std::strstr(name, "File not found") == nullptr) {
        const char* base = name;
        // Both kinds of slash count as separators, so "art\ground\grass.tga" becomes
        // "MISSION:textures/grass.tga". Running that result through the loop again gives the same
        // name, which keeps repeated updates from adding the folder twice.
        for (const char* p = name; *p != '\0'; p++) {
            if (*p == '/' || *p == '\\') {
                base = p + 1;
            }
        }
        // The new name is built in a separate buffer because base points into name, and snprintf
        // must not read from the memory it is writing to.
        char normalised[256];
        std::snprintf(normalised, sizeof(normalised), "MISSION:textures/%s", base);
        std::snprintf(name, size, "%s", normalised);
    }
    // The comparison uses the completed name, so updates that change something else neither reload
    // the texture nor repeat a warning.
    if (std::strcmp(name, mat->loadedName[k]) == 0) {
        return;
    }
    // Stored before the file is looked for, so that a missing name is remembered too and is not
    // looked up again until it changes.
    std::snprintf(mat->loadedName[k], sizeof(mat->loadedName[k]), "%s", name);
    if (name[0] == '\0') {
        TerrainMaterial_ReleaseTexture(mat, k);
        mat->textureMissing[k] = 0;
        return;
    }
    // Either source will do: a resource of that name or a file.
    bool present = std::strstr(name, "File not found") == nullptr && (Resource_Exists(name) || File_Exists(name));
    if (!present) {
        TerrainMaterial_ReleaseTexture(mat, k);
        mat->textureMissing[k] = 1;
        PC_Warning("Terrain material %d: texture '%s' not found", mat->id, name);
        return;
    }
    mat->textureMissing[k] = 0;
    // The old texture must go first, because the load writes into the same record and its handle
    // would otherwise be lost.
    TerrainMaterial_ReleaseTexture(mat, k);
    Texture_Load(name, nullptr, &mat->textures[k]);
    mat->textureLoaded[k] = 1;
}

static void TerrainMaterial_UpdateInternalData(QTask* task, void*) {
    TerrainMaterial* mat = AsMaterial(task);
    // Out-of-range settings are corrected in the parameters themselves: a mapping style of 5
    // becomes 2 and one of -1 becomes 0, while both scales are held at 1 or more.
    mat->mappingStyle = mat->mappingStyle < 0 ? 0 : (mat->mappingStyle > 2 ? 2 : mat->mappingStyle);
    mat->textureScale = mat->textureScale < 1.0f ? 1.0f : mat->textureScale;
    mat->detailTextureScale = mat->detailTextureScale < 1.0f ? 1.0f : mat->detailTextureScale;
    // Only the first update claims the slot. Later ones skip this block, since the material would
    // otherwise find its own mark and report a duplicate.
    if (!mat->idRegistered) {
        if (mat->id < 0 || mat->id >= TERRAIN_MAX_MATERIALS) {
            PC_Fatal("Terrain material ID %d out of range (0 to 9)", mat->id);
        }
        if (Terrain_State.materialSlots[mat->id]) {
            PC_Fatal("Duplicate heightmap IDs");
        }
        Terrain_State.materialSlots[mat->id] = 1;
        mat->idRegistered = 1;
    }
    // Index 0 is the base texture and index 1 the detail texture in all the per-texture arrays of
    // a material.
    TerrainMaterial_SetTexture(mat, 0, mat->texture, sizeof(mat->texture));
    TerrainMaterial_SetTexture(mat, 1, mat->detailTexture, sizeof(mat->detailTexture));
}

static void TerrainMaterial_DeleteHandler(QTask* task, void*) {
    TerrainMaterial* mat = AsMaterial(task);
    // A material deleted before its first update never took its slot.
    if (!mat->idRegistered) {
        // Textures are loaded only by an update, after the slot has been claimed, so a material
        // without a slot has none to release. Its removal still has to be announced.
        Terrain_State.materialsChanged = 1;
        return;
    }
    if (mat->id < 0 || mat->id >= TERRAIN_MAX_MATERIALS || !Terrain_State.materialSlots[mat->id]) {
        PC_Fatal("ID error in material system");
    }
    Terrain_State.materialSlots[mat->id] = 0;
    TerrainMaterial_ReleaseTexture(mat, 0);
    TerrainMaterial_ReleaseTexture(mat, 1);
    Terrain_State.materialsChanged = 1;
}

static void TerrainMaterial_GetParameterList(QTask*, void* data) {
    *static_cast<ParamList**>(data) = terrainmaterial_params;
}

// ---------------------------------------------------------------------------
// Registration

static void Terrain_BuildParams() {
    const int real = ParamType_GetReal32(), integer = ParamType_GetInt32(), button = ParamType_GetPushButton();
    // Each entry ties a name and a value type to a field by its offset, so the type given must
    // match the field's declaration; the compiler cannot check this. The variable p is reused for
    // each of the three lists in turn.
    ParamList* p = terrain_params = ParamList_Create(TERRAIN_PARAMS);
    ParamList_Add(p, "Position", ParamType_GetObjectPos(), offsetof(Terrain, position), 7, nullptr);
    // The limits are the same constants Terrain_ClampWorldSize applies, so the range given here
    // and the clamp agree as long as both use them.
    ParamList_AddRanged(p, offsetof(Terrain, worldWidth), real, "World width", 7, TERRAIN_MIN_WORLD_SIZE,
                        TERRAIN_MAX_WORLD_SIZE);
    ParamList_AddRanged(p, offsetof(Terrain, worldHeight), real, "World height", 7, TERRAIN_MIN_WORLD_SIZE,
                        TERRAIN_MAX_WORLD_SIZE);
    ParamList_Add(p, "Detail", real, offsetof(Terrain, detail), 7, nullptr);
    ParamList_AddRanged(p, offsetof(Terrain, adaption), real, "Adaption", 7, 0.0, 50.0);
    ParamList_Add(p, "Brush size", real, offsetof(Terrain, brushSize), 7, nullptr);
    ParamList_Add(p, "Brush power", real, offsetof(Terrain, brushPower), 7, nullptr);
    ParamList_Add(p, "Syncronize maps", button, offsetof(Terrain, syncMaps), 6, nullptr);
    ParamList_Add(p, "Update submaps", button, offsetof(Terrain, updateSubmaps), 6, nullptr);
    ParamList_Add(p, "Calculate lightmaps", button, offsetof(Terrain, calcLightmaps), 6, nullptr);
    ParamList_Add(p, "Calculate preview lightmaps", button, offsetof(Terrain, calcPreviewLightmaps), 6, nullptr);
    ParamList_Add(p, "Shadow samples", integer, offsetof(Terrain, shadowSamples), 7, nullptr);
    ParamList_Add(p, "Shadow spread", real, offsetof(Terrain, shadowSpread), 7, nullptr);
    ParamList_Add(p, "Clear", button, offsetof(Terrain, clear), 6, nullptr);
    ParamList_Add(p, "Generate", button, offsetof(Terrain, generate), 6, nullptr);
    ParamList_Add(p, "Minimum brush size", real, offsetof(Terrain, minBrushSize), 7, nullptr);
    ParamList_Add(p, "Maximum brush size", real, offsetof(Terrain, maxBrushSize), 7, nullptr);
    ParamList_Add(p, "Minimum brush power", real, offsetof(Terrain, minBrushPower), 7, nullptr);
    ParamList_Add(p, "Maximum brush power", real, offsetof(Terrain, maxBrushPower), 7, nullptr);
    ParamList_Add(p, "Number of brushes", integer, offsetof(Terrain, brushCount), 7, nullptr);

    p = terrainmap_params = ParamList_Create(TERRAINMAP_PARAMS);
    ParamList_Add(p, "ID", integer, offsetof(TerrainMap, id), 1, nullptr);
    ParamList_Add(p, "Map width", integer, offsetof(TerrainMap, mapWidth), 7, nullptr);
    ParamList_Add(p, "Map height", integer, offsetof(TerrainMap, mapHeight), 7, nullptr);
    ParamList_Add(p, "Position", ParamType_GetObjectPos(), offsetof(TerrainMap, position), 7, nullptr);
    ParamList_AddRanged(p, offsetof(TerrainMap, worldWidth), real, "World width", 7, TERRAIN_MIN_WORLD_SIZE,
                        TERRAIN_MAX_WORLD_SIZE);
    ParamList_AddRanged(p, offsetof(TerrainMap, worldHeight), real, "World height", 7, TERRAIN_MIN_WORLD_SIZE,
                        TERRAIN_MAX_WORLD_SIZE);
    ParamList_Add(p, "Apply", button, offsetof(TerrainMap, apply), 6, nullptr);
    ParamList_Add(p, "Sample", button, offsetof(TerrainMap, sample), 6, nullptr);
    ParamList_Add(p, "Soften heightmap edges", button, offsetof(TerrainMap, softenEdges), 6, nullptr);
    ParamList_Add(p, "Soften edge size", real, offsetof(TerrainMap, softenEdgeSize), 7, nullptr);
    ParamList_Add(p, "DEM File name", ParamType_GetString256(), offsetof(TerrainMap, demFileName), 7, nullptr);
    ParamList_Add(p, "Import DEM", button, offsetof(TerrainMap, importDem), 6, nullptr);

    p = terrainmaterial_params = ParamList_Create(TERRAINMATERIAL_PARAMS);
    ParamList_Add(p, "ID", integer, offsetof(TerrainMaterial, id), 1, nullptr);
    ParamList_Add(p, "Game material", integer, offsetof(TerrainMaterial, gameMaterial), 7, nullptr);
    ParamList_Add(p, "Texture", ParamType_GetString256(), offsetof(TerrainMaterial, texture), 7, nullptr);
    ParamList_Add(p, "Detail texture", ParamType_GetString256(), offsetof(TerrainMaterial, detailTexture), 7,
                  nullptr);
    ParamList_Add(p, "Texture scale", real, offsetof(TerrainMaterial, textureScale), 7, nullptr);
    ParamList_Add(p, "Detail texture scale", real, offsetof(TerrainMaterial, detailTextureScale), 7, nullptr);
    ParamList_Add(p, "Mapping style", integer, offsetof(TerrainMaterial, mappingStyle), 7, nullptr);
}

void Terrain_Register() {
    // Empties the slot tables, counts and flags. It must come before anything is stored in the
    // state, in particular the terrain list created at the end, whose pointer would be wiped.
    std::memset(&Terrain_State, 0, sizeof(Terrain_State));
    Terrain_Type = TaskType_Create(0, int32_t(sizeof(Terrain)), "Terrain", DynCubeObj_GetTypeID());
    TaskType_SetFlags(Terrain_Type, TERRAIN_CLASS_FLAGS);
    TaskType_SetHandler(Terrain_Type, QTASK_EVENT_CREATE, Terrain_CreateHandler);
    TaskType_SetHandlerNoArg(Terrain_Type, QTASK_EVENT_DELETE, Terrain_DeleteHandler);
    TaskType_SetHandler(Terrain_Type, QTASK_EVENT_ENTER, Terrain_EnterHandler);
    TaskType_SetHandler(Terrain_Type, QTASK_EVENT_TRACELINES, Terrain_TraceLinesHandler);
    TaskType_SetHandler(Terrain_Type, QTASK_EVENT_GETNEXTZ, Terrain_GetNextZHandler);
    // The terrain does not block sight lines nor answer material requests.
    for (uint16_t event : {QTASK_EVENT_LINEOFSIGHT, QTASK_EVENT_GETMATERIAL, QTASK_EVENT_COLLISIONEVAL,
                           QTASK_EVENT_MODIFYGROUNDMATERIAL}) {
        TaskType_SetHandler(Terrain_Type, event, nullptr);
    }
    TaskType_SetHandler(Terrain_Type, Param_GetParameterListEvent(), Terrain_GetParameterList);
    TaskType_SetHandler(Terrain_Type, Param_GetUpdateInternalDataEvent(), Terrain_UpdateInternalDataHandler);
    TaskType_SetHandler(Terrain_Type, QTask_GetUpdateInternalDataAfterLoadEvent(), Terrain_AfterLoadHandler);
    TaskType_SetHandler(Terrain_Type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    // An event that is undefined at this moment is skipped and not tried again, so whatever
    // defines it has to be registered before the terrain. The same goes for the environment-map
    // event below.
    uint16_t discard = DiscardTask_GetUpdateDiscardMeshEvent();
    if (discard != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(Terrain_Type, discard, Terrain_UpdateDiscardMeshHandler);
    }
    // The environment-map pass draws the terrain as the view does.
    uint16_t drawEnvmap = Envmap_GetDrawEventID();
    if (drawEnvmap != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(Terrain_Type, drawEnvmap, Terrain_EnterHandler);
    }

    TerrainMap_Type = TaskType_Create(0, int32_t(sizeof(TerrainMap)), "TerrainMap", QTask_GetTypeID());
    TaskType_SetHandler(TerrainMap_Type, QTASK_EVENT_CREATE, TerrainMap_CreateHandler);
    TaskType_SetHandlerNoArg(TerrainMap_Type, QTASK_EVENT_DELETE, TerrainMap_DeleteHandler);
    TaskType_SetHandler(TerrainMap_Type, Param_GetParameterListEvent(), TerrainMap_GetParameterList);
    TaskType_SetHandler(TerrainMap_Type, Param_GetUpdateInternalDataEvent(), TerrainMap_UpdateInternalDataHandler);
    TaskType_SetHandler(TerrainMap_Type, QTask_GetUpdateInternalDataAfterLoadEvent(), TerrainMap_AfterLoadHandler);
    TaskType_SetHandler(TerrainMap_Type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveNoChildren);

    TerrainMaterial_Type =
        TaskType_Create(0, int32_t(sizeof(TerrainMaterial)), "TerrainMaterial", QTask_GetTypeID());
    TaskType_SetHandler(TerrainMaterial_Type, QTASK_EVENT_CREATE, TerrainMaterial_CreateHandler);
    TaskType_SetHandlerNoArg(TerrainMaterial_Type, QTASK_EVENT_DELETE, TerrainMaterial_DeleteHandler);
    TaskType_SetHandler(TerrainMaterial_Type, Param_GetParameterListEvent(), TerrainMaterial_GetParameterList);
    TaskType_SetHandler(TerrainMaterial_Type, Param_GetUpdateInternalDataEvent(),
                        TerrainMaterial_UpdateInternalData);
    TaskType_SetHandler(TerrainMaterial_Type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveNoChildren);

    Terrain_BuildParams();
    // The list has to exist before the first terrain is created, because Terrain_CreateHandler
    // gives it to the world and adds the terrain to it. TERRAIN_MAX_TERRAINS sets its size.
    Terrain_State.terrains = QTaskList_New(TERRAIN_MAX_TERRAINS);
    // The lightmap calculations step from the terrain list, not from a Run
    // handler, so that they advance under a Static container as well.
    Level_AddStepRoutine(Terrain_StepLightmaps);
}

void Terrain_Unregister() {
    // The step routine works from the terrain list, so it is taken out before that list is
    // deleted.
    Level_RemoveStepRoutine(Terrain_StepLightmaps);
    ParamList_Free(terrain_params);
    ParamList_Free(terrainmap_params);
    ParamList_Free(terrainmaterial_params);
    terrain_params = terrainmap_params = terrainmaterial_params = nullptr;
    if (Terrain_State.terrains != nullptr) {
        QTaskList_Delete(Terrain_State.terrains);
    }
    // Cleared together with the current terrain and the map count, so that no query finds a freed
    // list or an old map through the state.
    Terrain_State.terrains = nullptr;
    Terrain_State.current = nullptr;
    Terrain_State.mapsCollected = 0;
    // The types go in the reverse order of their creation.
    TaskType_DeleteAndClear(&TerrainMaterial_Type);
    TaskType_DeleteAndClear(&TerrainMap_Type);
    TaskType_DeleteAndClear(&Terrain_Type);
}

// Until Terrain_Register has run, these three return QTASK_TYPE_UNDEFINED, so the value should be
// fetched when it is needed and not stored beforehand.
uint16_t Terrain_GetTypeID() { return Terrain_Type; }
uint16_t TerrainMap_GetTypeID() { return TerrainMap_Type; }
uint16_t TerrainMaterial_GetTypeID() { return TerrainMaterial_Type; }
