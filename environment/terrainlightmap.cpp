// TerrainLightMap: lightmaps bound to tile-terrain cells.
#include "environment/terrainlightmap.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "core/random.h"
#include "core/resource.h"
#include "environment/heightmap.h"
#include "environment/tileterrain.h"
#include "game/game.h"
#include "world/cameracube.h"
#include "world/cubeworld.h"

// Keeps one table entry and one record for each original lightmap object, and hands the renderer
// slot numbers instead of objects. The update handler does the main work: it takes a slot and a
// texture once, snaps the object to its cell, rebuilds its column of copies and writes the slot's
// record. Copies share the original's slot and texture, so entering any of them pushes the same
// record's number. The enter and leave handlers keep the stack, and the getters at the end give
// bounded access to table, records and stack. All of this state is static, so Register must run
// before objects are created, and Unregister ends its use.
static uint16_t TerrainLightMap_Type = QTASK_TYPE_UNDEFINED;
static ParamList* terrainlightmap_params;
static TerrainLightMap* terrainlightmap_table[TERRAINLIGHTMAP_TABLE_SIZE];
static TerrainLightMapRecord terrainlightmap_records[TERRAINLIGHTMAP_TABLE_SIZE];
static int32_t terrainlightmap_count;
static int32_t terrainlightmap_stack[TERRAINLIGHTMAP_STACK_SIZE];
static int32_t terrainlightmap_stackCount;
static RandomState terrainlightmap_random;

// One byte per texel, which is why a file must hold exactly Size x Size bytes and why the row
// pitch equals the side.
constexpr uint32_t TERRAINLIGHTMAP_FORMAT = 1;   // 8-bit palettized

static TerrainLightMap* AsLightMap(QTask* task) { return reinterpret_cast<TerrainLightMap*>(task); }

// Fixed start values, set at registration and in the create handler, so the random ground points
// begin from a known sequence.
static void TerrainLightMap_ResetRandom() { terrainlightmap_random = {0xD1EA0316u, 0xC672F756u, 0x5DBF1ACDu}; }

// Splits the base name after its last separator of either kind, or after a drive colon when there
// is none. "levels/a/terrain.dat" with index 3 has a 9-character folder part and a 7-character
// stem, giving "levels/a/lightmap/terrain3.lmp".
void TerrainLightMap_FileName(const char* baseName, int32_t index, char* out, size_t size) {
    const char* slash = std::strrchr(baseName, '/');
    const char* back = std::strrchr(baseName, '\\');
    if (back != nullptr && (slash == nullptr || back > slash)) slash = back;
    const char* colon = std::strchr(baseName, ':');
    const char* file = slash != nullptr ? slash + 1 : (colon != nullptr ? colon + 1 : baseName);
    // Searched from the file part on, so a dot in a folder name is not taken for the extension.
    const char* dot = std::strrchr(file, '.');
    const int folder = int(file - baseName);
    const int stem = dot != nullptr ? int(dot - file) : int(std::strlen(file));
    std::snprintf(out, size, "%.*slightmap/%.*s%d.lmp", folder, baseName, stem, file, index);
}

// The first free slot: a hole before the count, else the next one.
static int32_t TerrainLightMap_TakeSlot(TerrainLightMap* map) {
    for (int32_t i = 0; i < terrainlightmap_count; i++) {
        if (terrainlightmap_table[i] == nullptr) {
            terrainlightmap_table[i] = map;
            return i;
        }
    }
    // With 2047 slots in use, 2047 + 1 reaches the table size, so the table's last entry is never
    // handed out.
    if (terrainlightmap_count + 1 >= TERRAINLIGHTMAP_TABLE_SIZE) {
        PC_Fatal("Too many lightmaps whene generated");
    }
    terrainlightmap_table[terrainlightmap_count] = map;
    return terrainlightmap_count++;
}

// The last entry takes the leaving object's slot; its copies follow it.
static void TerrainLightMap_ReleaseSlot(TerrainLightMap* map) {
    const int32_t slot = map->slot;
    // Only the object the table names may give the slot up; a slot of -1 or one held by another
    // object leaves everything as it is.
    if (slot < 0 || slot >= terrainlightmap_count || terrainlightmap_table[slot] != map) {
        return;
    }
    const int32_t last = terrainlightmap_count - 1;
    // Keeps the used slots packed. With objects in slots 0, 1 and 2, releasing 0 moves object 2
    // and its record to slot 0 and the count becomes 2; releasing 2 moves nothing.
    if (slot != last) {
        TerrainLightMap* moved = terrainlightmap_table[last];
        terrainlightmap_table[slot] = moved;
        terrainlightmap_records[slot] = terrainlightmap_records[last];
        if (moved != nullptr) {
            moved->slot = slot;
            QTask* holder = moved->copyHolder;
            // Copies hold their own slot number, so they must be renumbered too or they would push
            // the old one. The cast relies on the holder having nothing but copies as children.
            for (QTask* c = holder != nullptr ? Task_GetFirstChild(holder) : nullptr; c != nullptr;
                 c = Task_GetNextSibling(c)) {
                AsLightMap(c)->slot = slot;
            }
        }
    }
    terrainlightmap_table[last] = nullptr;
    terrainlightmap_records[last] = TerrainLightMapRecord{};
    terrainlightmap_count = last;
    map->slot = -1;
    map->slotTaken = 0;
}

/*
TerrainLightMap_TakeTexture: the block slot "TextureIndex" when the terrain
loaded a ".lmp" block, else the object's own file, read as Size x Size
palette indices. A file of another size is not used.
*/
static void TerrainLightMap_TakeTexture(TerrainLightMap* map) {
    // A loaded block rules out the object's own file, even when its slot is missing or empty; the
    // object then has no texture and is never pushed.
    if (TileTerrain_HasLightmapBlock()) {
        const TileLightmapSlot* slot = TileTerrain_GetLightmapSlot(map->textureIndex);
        map->shown = slot != nullptr && slot->side != 0 ? slot->texture : nullptr;
        return;
    }
    const char* base = TileTerrain_GetBaseName();
    Palette* palette = TileTerrain_GetPalette();
    if (map->textureIndex == -1 || base[0] == '\0' || palette == nullptr) {
        return;
    }
    char name[RESOURCE_NAME_MAX];
    TerrainLightMap_FileName(base, map->textureIndex, name, sizeof name);
    if (!Resource_Exists(name)) {
        return;
    }
    size_t bytes = 0;
    const void* data = Resource_Load(name, &bytes);
    const size_t side = size_t(map->size);
    // A Size of 64 needs a file of exactly 4096 bytes.
    if (data != nullptr && bytes == side * side) {
        std::memset(&map->own, 0, sizeof map->own);
        Texture_Create(&map->own, palette, uint32_t(side), uint32_t(side), uint32_t(side), TERRAINLIGHTMAP_FORMAT, 0, 0,
                       data);
        map->ownsTexture = 1;
        map->shown = &map->own;
    } else {
        PC_Warning("Lightmap file '%s' is not %d x %d texels", name, map->size, map->size);
    }
    // Released on both paths, and only after the texture has been made from the loaded data.
    Texture_ReleaseResource(name);
}

// Snaps the object to its cell at the given height, overwriting position and box. The height is a
// parameter because an original passes the traced ground and a copy its own place in the column.
static void TerrainLightMap_Place(TerrainLightMap* map, double groundZ) {
    const Vec3d at = {map->base.obj.position.x, map->base.obj.position.y, groundZ};
    TileCell_Snap(map->world, map->level, &at, &map->boxMin, &map->boxMax, &map->base.obj.position);
    // The box is inserted once; later updates move the existing entry.
    if (!map->placed) {
        CubeWorld_InsertBox(&map->base, &map->base.obj.position, map->world, &map->boxMin, &map->boxMax);
        map->placed = 1;
    } else {
        CubeWorld_MoveBox(&map->base.obj.position, &map->base, map->world, &map->boxMin, &map->boxMax);
    }
}

// A power of two has a single bit set: 64 & 63 is 0 and passes, while 96 & 95 is 64 and fails.
static bool TerrainLightMap_ValidSize(int32_t size) {
    return size >= 8 && size <= 256 && (size & (size - 1)) == 0;
}

// Runs again whenever the object's data changes, so each step either replaces its earlier result
// or is guarded by a flag.
static void TerrainLightMap_Update(QTask* task, void*) {
    TerrainLightMap* map = AsLightMap(task);
    if (!App_UseTerrainLightmaps() || map->world == nullptr) {
        return;
    }
    // Tells the delete handler that there may be a slot, a texture or a box to give back.
    map->registered = 1;
    if (map->isCopy) {
        TerrainLightMap_Place(map, map->base.obj.position.z);
        return;
    }
    // Old copies go first, since the column is built afresh from the new position, level and size.
    if (map->copyHolder != nullptr) {
        Task_Delete(map->copyHolder);
        map->copyHolder = nullptr;
    }
    // Slot and texture are taken on the first update only, so a later change of the texture index
    // does not load another texture.
    if (!map->slotTaken) {
        map->slot = TerrainLightMap_TakeSlot(map);
        map->slotTaken = 1;
        TerrainLightMap_TakeTexture(map);
    }
    const Vec3d& p = map->base.obj.position;
    // Starts as the object's own height, which stands if no trace writes a hit.
    double z = p.z;
    const Vec3d start = {p.x, p.y, p.z + TILECELL_TRACE_ABOVE};
    for (int attempt = 0; attempt < 5; attempt++) {
        if (TileCell_TraceDown(map->world, &start, true, &z)) {
            break;
        }
    }
    TerrainLightMap_Place(map, z);
    if (!TerrainLightMap_ValidSize(map->size)) {
        PC_Fatal("Illegal shift size");
    }
    const double s = double(TileModifier_CellSize(map->level));
    // Read after placing, so this is the snapped position that the column and the record are built
    // on.
    const Vec3d centre = map->base.obj.position;
    double lowest = centre.z, highest = centre.z;
    TileCell_GroundRange(map->world, &terrainlightmap_random, &centre, s, TERRAINLIGHTMAP_COLUMN_POINTS, false, &lowest,
                         &highest);
    double heights[2 * TILEMODIFIER_MAX_COPIES];
    const int n =
        TileCell_ColumnHeights("TerrainLightMap", centre.z, s, lowest, highest, heights, 2 * TILEMODIFIER_MAX_COPIES);
    for (int i = 0; i < n; i++) {
        // The holder is made with the first copy, so a column without extra cells has none. It
        // lets one delete remove all copies.
        if (map->copyHolder == nullptr) {
            map->copyHolder = Task_Create(QTask_GetTypeID(), task, nullptr);
        }
        TerrainLightMap* copy = AsLightMap(Task_Create(TerrainLightMap_Type, map->copyHolder, nullptr));
        copy->level = map->level;
        copy->size = map->size;
        // Shared with the original; the copy's slotTaken stays 0 because it does not own the slot.
        copy->slot = map->slot;
        copy->shown = map->shown;
        copy->textureIndex = map->textureIndex;
        copy->isCopy = 1;
        copy->registered = 1;
        copy->base.obj.position = {centre.x, centre.y, heights[i]};
        TerrainLightMap_Place(copy, heights[i]);
    }
    // For level 10 and size 64 the shift is 13, the unit 1/8192 and the texel scale 2.
    TerrainLightMapRecord& r = terrainlightmap_records[map->slot];
    r.shift = 23 - map->level;
    r.unit = std::ldexp(1.0f, -r.shift);
    r.texelScale = 128.0f / float(map->size);
    r.minX = centre.x - s / 2;
    r.minY = centre.y - s / 2;
    r.texture = map->shown;
}

static void TerrainLightMap_Create(QTask* task, void*) {
    TerrainLightMap* map = AsLightMap(task);
    DynCubeObj_Init(&map->base);
    // Clears only what follows the base, which its own init has just set up.
    std::memset(reinterpret_cast<uint8_t*>(map) + sizeof(DynCubeObj), 0, sizeof(*map) - sizeof(DynCubeObj));
    map->world = Game_GetCurrentWorld();
    map->level = 10;
    map->size = 64;
    map->textureIndex = -1;
    // Zero is a valid slot, so "none" has to be set after the clearing.
    map->slot = -1;
    TerrainLightMap_ResetRandom();
}

static void TerrainLightMap_Delete(QTask* task, void*) {
    TerrainLightMap* map = AsLightMap(task);
    if (!map->registered) {
        return;
    }
    // Slot and texture belong to the original; a copy only takes its box out of the world.
    if (!map->isCopy) {
        TerrainLightMap_ReleaseSlot(map);
        if (map->ownsTexture) {
            Texture_DeAlloc(&map->own);
            map->ownsTexture = 0;
        }
        map->shown = nullptr;
    }
    if (DynCubeObj_IsFiled(&map->base) && map->world != nullptr) {
        CubeWorld_Remove(map->world, &map->base);
    }
}

// The pushed flag allows one stack entry per object. A refused push leaves it 0, so the matching
// leave pops nothing.
static void TerrainLightMap_EnterImmediately(QTask* task, void*) {
    TerrainLightMap* map = AsLightMap(task);
    if (map->shown == nullptr || map->pushed) {
        return;
    }
    if (terrainlightmap_stackCount >= TERRAINLIGHTMAP_STACK_SIZE) {
        PC_Warning("TerrainLightMap: lightmap stack full (%d), push refused", TERRAINLIGHTMAP_STACK_SIZE);
        return;
    }
    terrainlightmap_stack[terrainlightmap_stackCount++] = map->slot;
    map->pushed = 1;
}

// Drops the top entry without looking at its slot, so it relies on objects leaving in the reverse
// order of entering.
static void TerrainLightMap_LeaveImmediately(QTask* task, void*) {
    TerrainLightMap* map = AsLightMap(task);
    if (!map->pushed) {
        return;
    }
    map->pushed = 0;
    if (terrainlightmap_stackCount > 0) {
        terrainlightmap_stackCount--;
    }
}

static void TerrainLightMap_GetParameterList(QTask*, void* data) {
    *static_cast<ParamList**>(data) = terrainlightmap_params;
}

// The list receives only an offset and a type, so the type named here must fit the field's size.
#define TERRAINLIGHTMAP_PARAM(name, type, field, flags) \
    ParamList_Add(terrainlightmap_params, name, ParamType_Get##type(), offsetof(TerrainLightMap, field), flags, nullptr)

void TerrainLightMap_Register() {
    // The base type's ID is read here, so that type must be registered earlier.
    TerrainLightMap_Type =
        TaskType_Create(0, int32_t(sizeof(TerrainLightMap)), "TerrainLightMap", DynCubeObj_GetTypeID());
    const uint16_t type = TerrainLightMap_Type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, TerrainLightMap_Create);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, TerrainLightMap_Delete);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), TerrainLightMap_GetParameterList);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), TerrainLightMap_Update);
    TaskType_SetHandler(type, QTASK_EVENT_ENTERIMMEDIATELY, TerrainLightMap_EnterImmediately);
    TaskType_SetHandler(type, QTASK_EVENT_LEAVEIMMEDIATELY, TerrainLightMap_LeaveImmediately);
    TileCell_SetObjectHandlers(type);
    terrainlightmap_params = ParamList_Create(15);
    TERRAINLIGHTMAP_PARAM("Position", ObjectPos, base.obj.position, 7);
    TERRAINLIGHTMAP_PARAM("Level", Int32, level, 7);
    TERRAINLIGHTMAP_PARAM("Size", Int32, size, 7);
    TERRAINLIGHTMAP_PARAM("Recalculate", PushButton, recalculate, 6);
    TERRAINLIGHTMAP_PARAM("Shadow", Bool8, shadow, 6);
    TERRAINLIGHTMAP_PARAM("Shading", Bool8, shading, 6);
    TERRAINLIGHTMAP_PARAM("ShowBox", Bool8, showBox, 6);
    TERRAINLIGHTMAP_PARAM("GenerateAll", PushButton, generateAll, 6);
    TERRAINLIGHTMAP_PARAM("SaveAll", PushButton, saveAll, 6);
    TERRAINLIGHTMAP_PARAM("RenderAll", PushButton, renderAll, 6);
    TERRAINLIGHTMAP_PARAM("TextureIndex", Int32, textureIndex, 1);
    TERRAINLIGHTMAP_PARAM("GeneratedWhenCreated", Bool8, generatedWhenCreated, 1);
    TERRAINLIGHTMAP_PARAM("FixupEdges", PushButton, fixupEdges, 6);
    TERRAINLIGHTMAP_PARAM("isTopTrace", Bool8, isTopTrace, 6);
    TERRAINLIGHTMAP_PARAM("isTraceAdvanced", Bool8, isTraceAdvanced, 6);
    std::memset(terrainlightmap_table, 0, sizeof terrainlightmap_table);
    std::memset(terrainlightmap_records, 0, sizeof terrainlightmap_records);
    terrainlightmap_count = 0;
    terrainlightmap_stackCount = 0;
    TerrainLightMap_ResetRandom();
}

// With both counts at 0 the getters answer NULL or -1 for every index.
void TerrainLightMap_Unregister() {
    ParamList_Free(terrainlightmap_params);
    terrainlightmap_params = nullptr;
    TaskType_DeleteAndClear(&TerrainLightMap_Type);
    terrainlightmap_count = 0;
    terrainlightmap_stackCount = 0;
}

uint16_t TerrainLightMap_GetTypeID() { return TerrainLightMap_Type; }
int32_t TerrainLightMap_GetCount() { return terrainlightmap_count; }
TerrainLightMap* TerrainLightMap_GetObject(int32_t slot) {
    return slot >= 0 && slot < terrainlightmap_count ? terrainlightmap_table[slot] : nullptr;
}
// Points into the static table, where a release can move another object's record into the slot; do
// not keep the pointer or the slot number across a deletion.
const TerrainLightMapRecord* TerrainLightMap_GetRecord(int32_t slot) {
    return slot >= 0 && slot < terrainlightmap_count ? &terrainlightmap_records[slot] : nullptr;
}
int32_t TerrainLightMap_GetStackCount() { return terrainlightmap_stackCount; }
int32_t TerrainLightMap_GetStackEntry(int32_t index) {
    return index >= 0 && index < terrainlightmap_stackCount ? terrainlightmap_stack[index] : -1;
}
