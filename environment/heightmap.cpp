// HeightMap and TextureModifier: tiles bound to tile-terrain cells.
#include "environment/heightmap.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/file.h"
#include "core/mem.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/random.h"
#include "core/resource.h"
#include "core/qtask_core.h"
#include "environment/tileterrain.h"
#include "environment/tileterraincollision.h"
#include "game/game.h"
#include "world/cameracube.h"
#include "world/cubeworld.h"
#include "world/worldquery.h"

// The state of one of the two types.
struct TileModifierKind {
    const char* name;
    int32_t directory;        // TILEDIRECTORY_HEIGHTS or TILEDIRECTORY_BITS
    uint16_t type;
    ParamList* params;
    // Entries 0 to count - 1 are in use without gaps, and records runs parallel to it: an object's
    // tableIndex is its place in both.
    TileModifierObj* table[TILEMODIFIER_TABLE_SIZE];
    int32_t count;
    TileRenderRecord records[TILEMODIFIER_TABLE_SIZE];
    // A HeightMap push stores the table index plus one, a TextureModifier push the plain index;
    // code that reads the stack must know which kind it has.
    int32_t stack[HEIGHTMAP_STACK_SIZE];
    int32_t stackCount;
    int32_t top;              // HeightMap: the active height-tile record
    // One byte per push, the newest in the lowest byte, each holding the table index plus one so
    // that a zero byte means no entry.
    uint32_t packed;          // TextureModifier: the last four pushes
    RandomState random;
};

static TileModifierKind heightmap_kind{"HeightMap", TILEDIRECTORY_HEIGHTS, QTASK_TYPE_UNDEFINED};
static TileModifierKind texturemodifier_kind{"TextureModifier", TILEDIRECTORY_BITS, QTASK_TYPE_UNDEFINED};

static bool TileModifier_IsHeight(const TileModifierKind* kind) { return kind == &heightmap_kind; }

// The sequence belongs to the kind, not to one object: registration and each TileModifier_Create
// start it again from these fixed seeds, so ground sampling is repeatable.
static void TileModifier_ResetRandom(TileModifierKind* kind) { kind->random = {0xD1EA0316u, 0xC672F756u, 0x5DBF1ACDu}; }

// Whatever is not a HeightMap is taken for a TextureModifier, so only tasks of these two types may
// be passed in. The test for an undefined type comes first because the HeightMap type may not be
// registered.
static TileModifierKind* TileModifier_KindOf(QTask* task) {
    return heightmap_kind.type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, heightmap_kind.type)
               ? &heightmap_kind
               : &texturemodifier_kind;
}

static TileModifierObj* AsTileModifier(QTask* task) { return reinterpret_cast<TileModifierObj*>(task); }

// Rounds down to a power of two from 8 to 256: 100 gives 64, 300 gives 256, and anything under 16,
// zero and negatives included, gives 8.
int32_t TileModifier_SnapSize(int32_t size) {
    for (int32_t side = 256; side >= 16; side >>= 1) {
        if (size >= side) {
            return side;
        }
    }
    return 8;
}

// Each level halves the cell: level 10 gives 2^21 = 2097152 units and level 12 gives 2^19 =
// 524288. The clamp to 1..31 keeps the shift valid and the result a power of two, which the
// masking in TileCell_Snap relies on.
int64_t TileModifier_CellSize(int32_t level) {
    const int32_t l = level < 1 ? 1 : (level > 31 ? 31 : level);
    return int64_t{1} << (31 - l);
}

// Returns NULL for a world without tile terrain; TileModifier_Update and TileModifier_Delete test
// for it before they touch any tile.
static TileDirectory* TileModifier_Directory(const TileModifierKind* kind, CubeWorld* world) {
    if (world == nullptr || world->tileTerrain == nullptr) {
        return nullptr;
    }
    return TileModifier_IsHeight(kind) ? world->tileTerrain->heights : world->tileTerrain->bits;
}

// The side shift code of a tile side (2 for 8 up to 7 for 256).
static int32_t TileModifier_SideShift(int32_t side) {
    // A side is 2^(code + 1), so 32 gives 4 and 128 gives 6. Sides from TileModifier_SnapSize
    // always match; a side adopted from a directory entry may not, and then the call is fatal.
    for (int32_t code = 2; code <= 7; code++) {
        if (side == (1 << (code + 1))) {
            return code;
        }
    }
    PC_Fatal("Illegal shift size");
}

// Drops the tile of entry `index` unless it came with the level's file.
static void TileModifier_DropTile(TileDirectory* dir, int32_t index) {
    if (dir == nullptr || index < 0 || index >= TILETERRAIN_DIRECTORY_ENTRIES || dir->loaded[index]) {
        return;
    }
    // A shared tile is only forgotten, not freed.
    if (!dir->shared[index]) {
        Mem_Free(dir->tiles[index]);
    }
    dir->tiles[index] = nullptr;
    dir->shared[index] = 0;
    dir->entries[index] = TileDirectoryEntry{};
}

// Puts a new tile of `side` in entry `index` (any earlier copy is freed: the
// directory owns every tile it holds).
static void TileModifier_NewTile(TileDirectory* dir, int32_t kind, int32_t index, int32_t side) {
    if (!dir->shared[index]) {
        Mem_Free(dir->tiles[index]);
    }
    const size_t bytes = TileDirectory_TileBytes(kind, uint32_t(side));
    uint8_t* tile = static_cast<uint8_t*>(Mem_Alloc(8, bytes));
    // A new height tile is level (64 is no displacement); a new bit tile is clear.
    std::memset(tile, kind == TILEDIRECTORY_HEIGHTS ? 64 : 0, bytes);
    dir->tiles[index] = tile;
    dir->shared[index] = 0;
    // With the loaded mark gone, TileModifier_DropTile may later free this tile, even where it
    // took the place of one from the level's file.
    dir->loaded[index] = 0;
    dir->entries[index].dataSlot = 1;
    dir->entries[index].side = uint32_t(side);
}

static void TileModifier_AddToTable(TileModifierKind* kind, TileModifierObj* obj) {
    // Every update of an object that is not a copy comes through here, so one that already has an
    // index keeps it.
    if (obj->tableIndex >= 0) {
        return;
    }
    if (kind->count >= TILEMODIFIER_TABLE_SIZE) {
        PC_Fatal("Too many texturemodfiers");
    }
    obj->tableIndex = kind->count;
    kind->table[kind->count] = obj;
    kind->records[kind->count] = TileRenderRecord{};
    kind->count++;
}

// The last entry takes the leaving object's place and learns its new index;
// the copies of the moved object follow it.
static void TileModifier_RenumberCopies(QTask* holder, int32_t from, int32_t to) {
    // Copies carry their owner's tableIndex without having a table entry of their own; when the
    // owner moves, they would otherwise point at another object's record.
    for (QTask* c = holder != nullptr ? Task_GetFirstChild(holder) : nullptr; c != nullptr; c = Task_GetNextSibling(c)) {
        TileModifierObj* copy = AsTileModifier(c);
        if (copy->tableIndex == from) {
            copy->tableIndex = to;
        }
    }
}

static void TileModifier_RemoveFromTable(TileModifierKind* kind, TileModifierObj* obj) {
    const int32_t index = obj->tableIndex;
    // Comparing the entry with the object also turns away a copy, whose index is valid but belongs
    // to its owner.
    if (index < 0 || index >= kind->count || kind->table[index] != obj) {
        return;
    }
    const int32_t last = kind->count - 1;
    // Filling the gap with the last entry keeps the table dense: with five entries, removing index
    // 1 moves entry 4 to 1 and leaves count at 4. The record moves along, since lookups use the
    // same index for both.
    if (index != last) {
        TileModifierObj* moved = kind->table[last];
        kind->table[index] = moved;
        kind->records[index] = kind->records[last];
        moved->tableIndex = index;
        TileModifier_RenumberCopies(moved->copyHolder, last, index);
    }
    kind->table[last] = nullptr;
    kind->records[last] = TileRenderRecord{};
    kind->count = last;
    obj->tableIndex = -1;
}

// ---------------------------------------------------------------------------
// Ground and cells

bool TileCell_TraceDown(CubeWorld* world, const Vec3d* start, bool keepStatus, double* z) {
    // Looks for ground straight below the start, at most TILECELL_TRACE_DOWN away. *z is written
    // only on a hit, so callers preset it with the height to use when nothing is found.
    TraceResult result{};
    const double down = -TILECELL_TRACE_DOWN;
    result.point = {start->x, start->y, start->z + down};
    if (keepStatus) {
        World_TraceVertical2(world, &result, start, 1, &down, WORLDQUERY_NO_TAG, nullptr, WORLDQUERY_MASK_ALWAYS_TESTED);
    } else {
        World_TraceVertical(world, &result, start, 1, &down, WORLDQUERY_NO_TAG, nullptr, WORLDQUERY_MASK_ALWAYS_TESTED);
    }
    if (result.hit) {
        *z = result.point.z;
    }
    return result.hit != 0;
}

void TileCell_Snap(const CubeWorld* world, int32_t level, const Vec3d* point, Vec3d* boxMin, Vec3d* boxMax,
                   Vec3d* centre) {
    // The grid is fixed in absolute coordinates: the world's origin offset is added before
    // rounding and taken off afterwards, so moving the origin does not shift the cells.
    const int64_t s = TileModifier_CellSize(level);
    const double v[3] = {point->x, point->y, point->z};
    double lo[3];
    for (int a = 0; a < 3; a++) {
        const int64_t o = world != nullptr ? world->originOffset[a] : 0;
        // Infinite or NaN coordinates count as 0 and the rest are held within 2^32 either way,
        // because converting an out-of-range double to int64_t is undefined.
        const double c = std::isfinite(v[a]) ? std::fmax(-4294967296.0, std::fmin(4294967296.0, v[a])) : 0.0;
        // Since s is a power of two, the mask with -s rounds down to a multiple of it, for
        // negatives too. At level 12 with no offset, 600000 gives 524288, so the box ends at
        // 1048576 with its centre at 786432; -1 gives -524288.
        const int64_t k = int64_t(std::floor(c + double(o) + 0.5)) & -s;
        lo[a] = double(k - o);
    }
    const double e = double(s);
    *boxMin = {lo[0], lo[1], lo[2]};
    *boxMax = {lo[0] + e, lo[1] + e, lo[2] + e};
    *centre = {lo[0] + e / 2, lo[1] + e / 2, lo[2] + e / 2};
}

void TileCell_GroundRange(CubeWorld* world, RandomState* random, const Vec3d* centre, double cell, int points,
                          bool everyLayer, double* lowest, double* highest) {
    // Samples random points in the square of side `cell` around the centre. The range is only ever
    // widened, so the caller must set *lowest and *highest first; points that hit nothing leave
    // them alone.
    for (int i = 0; i < points; i++) {
        const double x = centre->x + (2.0 * Random_Fraction(random) - 1.0) * cell / 2.0;
        const double y = centre->y + (2.0 * Random_Fraction(random) - 1.0) * cell / 2.0;
        Vec3d start = {x, y, centre->z + TILECELL_TRACE_ABOVE};
        double z = 0.0;
        // Every new trace starts 1 m under the last hit; a bound ends a stack of layers.
        for (int layer = 0; layer < (everyLayer ? 64 : 1); layer++) {
            // A miss ends this point's stack of layers. Without everyLayer a single trace is made,
            // and it is the one that runs with keepStatus set.
            if (!TileCell_TraceDown(world, &start, !everyLayer, &z)) {
                break;
            }
            *lowest = std::fmin(*lowest, z);
            *highest = std::fmax(*highest, z);
            start.z = z - 4096.0;
        }
    }
}

int TileCell_ColumnHeights(const char* owner, double z, double cell, double lowest, double highest, double* out,
                           int capacity) {
    // The object's own cell reaches half a cell either side of z, so the k-th extra cell is needed
    // once the ground passes (k - 0.5) cells. With z 0, cell 100, lowest -160 and highest 40, the
    // result is -100 and -200 and nothing above. Cells below come first, each direction from the
    // nearest outwards.
    int n = 0;
    for (int dir = -1; dir <= 1; dir += 2) {
        for (int k = 1; dir < 0 ? lowest < z - (k - 0.5) * cell : highest > z + (k - 0.5) * cell; k++) {
            // The break leaves only the current direction: a column cut short below can still grow
            // upwards while `out` has room.
            if (k > TILEMODIFIER_MAX_COPIES || n >= capacity) {
                PC_Warning("%s: more than %d cells in the column, it is cut", owner, TILEMODIFIER_MAX_COPIES);
                break;
            }
            out[n++] = z + dir * k * cell;
        }
    }
    return n;
}

void TileCell_SetObjectHandlers(uint16_t type) {
    // They neither draw nor answer world queries.
    const uint16_t none[] = {QTASK_EVENT_LINEOFSIGHT, QTASK_EVENT_TRACELINES,   QTASK_EVENT_GETNEXTZ,
                             QTASK_EVENT_GETMATERIAL, QTASK_EVENT_COLLISIONEVAL, GetClosestVertex_Event,
                             QTASK_EVENT_ENTER,       QTASK_EVENT_LEAVE};
    for (uint16_t event : none) {
        // An event number outside the handler table is skipped rather than written.
        if (event < QTASK_MAX_EVENTS) {
            TaskType_SetHandler(type, event, nullptr);
        }
    }
    // The column copies are made again by every update: they are never saved.
    TaskType_SetAllowSaveNoChildren(type);
}

static double TileModifier_Ground(TileModifierKind* kind, TileModifierObj* obj) {
    const Vec3d& p = obj->base.obj.position;
    double z = p.z;
    // A copy keeps the height TileModifier_FillColumn gave it; tracing would pull it onto the
    // ground and out of its column.
    if (obj->isCopy) {
        return z;
    }
    // The two kinds start differently: a HeightMap traces from its own position, a TextureModifier
    // from TILECELL_TRACE_ABOVE higher and only with multipleHeight set. If no trace hits, the
    // present height stays.
    if (TileModifier_IsHeight(kind)) {
        for (int attempt = 0; attempt < 5; attempt++) {
            if (TileCell_TraceDown(obj->world, &p, true, &z)) {
                break;
            }
        }
    } else if (obj->multipleHeight) {
        const Vec3d start = {p.x, p.y, p.z + TILECELL_TRACE_ABOVE};
        TileCell_TraceDown(obj->world, &start, false, &z);
    }
    return z;
}

static void TileModifier_Snap(TileModifierObj* obj, double groundZ) {
    const Vec3d at = {obj->base.obj.position.x, obj->base.obj.position.y, groundZ};
    // The object's position is overwritten with the centre of its cell, so what the level designer
    // typed in does not survive an update.
    TileCell_Snap(obj->world, obj->level, &at, &obj->boxMin, &obj->boxMax, &obj->base.obj.position);
    // The box is inserted once and only moved after that; `placed` tells the two apart.
    if (!obj->placed) {
        CubeWorld_InsertBox(&obj->base, &obj->base.obj.position, obj->world, &obj->boxMin, &obj->boxMax);
        obj->placed = 1;
    } else {
        CubeWorld_MoveBox(&obj->base.obj.position, &obj->base, obj->world, &obj->boxMin, &obj->boxMax);
    }
}

// Step 4 of the update: the object's tile in the directory.
static void TileModifier_TakeTile(TileModifierKind* kind, TileModifierObj* obj, TileDirectory* dir) {
    obj->size = TileModifier_SnapSize(obj->size);
    const int32_t id = obj->bitmapId;
    // An id that names an existing tile has two meanings. If the object already held it, the
    // object's size wins, and a changed size replaces the tile with a fresh one, losing its
    // contents. If the id is new to the object, the tile wins and the object adopts its side and
    // edit flag.
    if (id >= 0 && id < TILETERRAIN_DIRECTORY_ENTRIES && dir->tiles[id] != nullptr) {
        TileDirectoryEntry& e = dir->entries[id];
        if (id == obj->previousBitmapId) {
            if (uint32_t(obj->size) != e.side) {
                TileModifier_NewTile(dir, kind->directory, id, obj->size);
            }
        } else {
            obj->size = int32_t(e.side);
            obj->isEdit = (e.flags & 1u) ? 1 : 0;
        }
    } else {
        // An id without a tile is not kept: the lowest free entry is used instead, so a new
        // HeightMap with id 255 may end up with 0. When no entry is free, the last one is taken
        // and its tile replaced.
        int32_t free = TILETERRAIN_DIRECTORY_ENTRIES - 1;
        for (int32_t i = 0; i < TILETERRAIN_DIRECTORY_ENTRIES; i++) {
            if (dir->tiles[i] == nullptr) {
                free = i;
                break;
            }
        }
        TileModifier_NewTile(dir, kind->directory, free, obj->size);
        obj->bitmapId = free;
    }
    obj->sideShift = TileModifier_SideShift(obj->size);
    // This is the power of two of world units per tile sample: the cell is 2^(31 - level) and the
    // side 2^(sideShift + 1). Level 12 with side 128 gives 30 - 12 - 6 = 12, and 524288 / 128 is
    // indeed 4096.
    obj->levelShift = 30 - obj->level - obj->sideShift;
}

// Step 7: copies of the object one cell apart between the lowest and highest ground.
static void TileModifier_FillColumn(TileModifierKind* kind, TileModifierObj* obj) {
    const double s = double(TileModifier_CellSize(obj->level));
    const Vec3d centre = obj->base.obj.position;
    const bool height = TileModifier_IsHeight(kind);
    // The range starts as the object's own height, so ground that stays within its cell produces
    // no copies.
    double lowest = centre.z, highest = centre.z;
    // A HeightMap takes 200 points with one trace each; a TextureModifier takes 50 but follows
    // every layer of ground under them.
    TileCell_GroundRange(obj->world, &kind->random, &centre, s, height ? 200 : 50, !height, &lowest, &highest);
    double heights[2 * TILEMODIFIER_MAX_COPIES];
    const int n = TileCell_ColumnHeights(kind->name, centre.z, s, lowest, highest, heights, 2 * TILEMODIFIER_MAX_COPIES);
    for (int i = 0; i < n; i++) {
        // All copies hang under one holder task, made only when the first copy is needed, so that
        // TileModifier_Update can remove them by deleting the holder.
        if (obj->copyHolder == nullptr) {
            obj->copyHolder = Task_Create(QTask_GetTypeID(), &obj->base.obj.task, nullptr);
        }
        TileModifierObj* copy = AsTileModifier(Task_Create(kind->type, obj->copyHolder, nullptr));
        copy->level = obj->level;
        copy->size = obj->size;
        copy->bitmapId = obj->bitmapId;
        copy->previousBitmapId = obj->bitmapId;
        copy->materialIndex = obj->materialIndex;
        // Sharing the owner's index lets a copy be pushed and queried with the owner's render
        // record, so entering any cell of the column has the same effect.
        copy->tableIndex = obj->tableIndex;
        copy->sideShift = obj->sideShift;
        copy->levelShift = obj->levelShift;
        // This mark keeps the copy from taking or dropping a tile, entering the table or building
        // a column of its own.
        copy->isCopy = 1;
        copy->base.obj.position = {centre.x, centre.y, heights[i]};
        TileModifier_Snap(copy, heights[i]);
    }
}

/*
TileModifier_Update: the update of both types (nothing while the world has no
tile terrain): table, ground, snap, tile, edit flag, column and render record.
*/
static void TileModifier_Update(QTask* task, void*) {
    TileModifierObj* obj = AsTileModifier(task);
    TileModifierKind* kind = TileModifier_KindOf(task);
    TileDirectory* dir = TileModifier_Directory(kind, obj->world);
    if (dir == nullptr) {
        return;
    }
    const bool height = TileModifier_IsHeight(kind);
    if (!obj->isCopy) {
        // Copies from the last update go first, as level, size, tile or ground may have changed
        // since they were made.
        if (obj->copyHolder != nullptr) {
            Task_Delete(obj->copyHolder);
            obj->copyHolder = nullptr;
        }
        TileModifier_AddToTable(kind, obj);
        // Until the record is filled in at the end its tile is NULL, and TileModifier_HasTile
        // reports none.
        kind->records[obj->tableIndex] = TileRenderRecord{};
    }
    if (!height) {
        obj->bitmapId = obj->bitmapId < -1 ? -1 : (obj->bitmapId > 255 ? 255 : obj->bitmapId);
    }
    TileModifier_Snap(obj, TileModifier_Ground(kind, obj));
    // The tile, edit flag and record belong to the owner, so a copy is finished once it is filed
    // in its cell.
    if (obj->isCopy) {
        return;
    }
    // An id of -1 means the object wants no tile; if it held one before, that tile is dropped,
    // except one from the level's file, which TileModifier_DropTile leaves in place.
    if (obj->bitmapId != -1) {
        TileModifier_TakeTile(kind, obj, dir);
    } else if (obj->previousBitmapId != -1) {
        TileModifier_DropTile(dir, obj->previousBitmapId);
    }
    // Read only after TileModifier_TakeTile, which may have changed bitmapId; the next update
    // compares against this value to tell a resize from a switch to another tile.
    obj->previousBitmapId = obj->bitmapId;
    const int32_t id = obj->bitmapId;
    if (id >= 0 && id < TILETERRAIN_DIRECTORY_ENTRIES) {
        if (obj->isEdit) {
            // At most one entry carries the edit flag after this, so the flag is cleared
            // everywhere before it is set here.
            for (TileDirectoryEntry& e : dir->entries) {
                e.flags &= ~1u;
            }
            dir->entries[id].flags |= 1u;
        } else {
            dir->entries[id].flags &= ~1u;
        }
    }
    // Must follow TileModifier_TakeTile, because the copies take over the final size, id and
    // shifts.
    if (obj->multipleHeight) {
        TileModifier_FillColumn(kind, obj);
    }
    TileRenderRecord& r = kind->records[obj->tableIndex];
    const double s = double(TileModifier_CellSize(obj->level));
    r.materialIndex = height ? 0 : obj->materialIndex;
    r.levelShift = obj->levelShift;
    // Sides 8 to 256 become codes 0 to 5, so 32 gives 2.
    r.sideCode = obj->sideShift - 2;
    const float unit = std::ldexp(1.0f, -obj->levelShift);
    // Scales a world distance to tile samples. A height cell spans the full side: 524288 / 4096 =
    // 128. A texture cell spans one sample less, so its far edge falls on the last sample: at
    // level 10 with side 32, 2097152 / 65536 * 31 / 32 = 31.
    r.scale = height ? unit : float(double(obj->size - 1) / obj->size) * unit;
    r.minX = obj->base.obj.position.x - s / 2;
    r.minY = obj->base.obj.position.y - s / 2;
    // The pointer is borrowed from the directory. NULL marks a record without a tile, which keeps
    // the object from being pushed or added to a query.
    r.tile = id >= 0 && id < TILETERRAIN_DIRECTORY_ENTRIES ? dir->tiles[id] : nullptr;
}

static void TileModifier_Create(QTask* task, void*) {
    TileModifierObj* obj = AsTileModifier(task);
    TileModifierKind* kind = TileModifier_KindOf(task);
    const bool height = TileModifier_IsHeight(kind);
    DynCubeObj_Init(&obj->base);
    // Clears only what follows the base, which DynCubeObj_Init has just set up and which must stay
    // the first member.
    std::memset(reinterpret_cast<uint8_t*>(obj) + sizeof(DynCubeObj), 0, sizeof(*obj) - sizeof(DynCubeObj));
    obj->world = Game_GetCurrentWorld();
    obj->level = height ? 12 : 10;
    obj->size = height ? 128 : 32;
    obj->multipleHeight = 1;
    obj->bitmapId = height ? 255 : -1;
    obj->previousBitmapId = -1;   // a new object has taken no tile yet
    obj->normalSmooth = 8;
    obj->blurSmooth = 7;
    obj->heightSmooth = 7;
    // Zero would be a valid index, so not being in the table has to be set explicitly after the
    // clearing.
    obj->tableIndex = -1;
    TileModifier_ResetRandom(kind);
}

static void TileModifier_Delete(QTask* task, void*) {
    TileModifierObj* obj = AsTileModifier(task);
    TileModifierKind* kind = TileModifier_KindOf(task);
    TileDirectory* dir = TileModifier_Directory(kind, obj->world);
    if (dir == nullptr) {
        return;
    }
    if (!obj->isCopy) {
        // Only a HeightMap takes its tile along when it goes; a TextureModifier leaves its tile in
        // the directory.
        if (TileModifier_IsHeight(kind) && obj->bitmapId >= 0) {
            TileModifier_DropTile(dir, obj->bitmapId);
        }
        TileModifier_RemoveFromTable(kind, obj);
    }
    // Applies to copies as well, which are filed in the cube world under boxes of their own.
    if (DynCubeObj_IsFiled(&obj->base)) {
        CubeWorld_Remove(obj->world, &obj->base);
    }
}

static bool TileModifier_HasTile(const TileModifierKind* kind, const TileModifierObj* obj) {
    return obj->tableIndex >= 0 && obj->tableIndex < kind->count && kind->records[obj->tableIndex].tile != nullptr;
}

static bool TileModifier_Active(const TileModifierObj* obj) {
    return obj->world != nullptr && obj->world->tileTerrain != nullptr;
}

static void TileModifier_EnterImmediately(QTask* task, void*) {
    TileModifierObj* obj = AsTileModifier(task);
    TileModifierKind* kind = TileModifier_KindOf(task);
    if (!TileModifier_Active(obj) || !TileModifier_HasTile(kind, obj)) {
        return;
    }
    if (TileModifier_IsHeight(kind)) {
        // A refused push leaves `pushed` at 0, so the matching leave does not pop another object's
        // entry.
        if (kind->stackCount >= HEIGHTMAP_STACK_SIZE) {
            PC_Warning("HeightMap: stack full (%d), push refused", HEIGHTMAP_STACK_SIZE);
            return;
        }
        // Stored plus one, since an active height of 0 means that none is active.
        kind->stack[kind->stackCount++] = obj->tableIndex + 1;
        kind->top = obj->tableIndex + 1;
        TileTerrain_GetEditState()->activeHeight = kind->top;
    } else {
        if (kind->stackCount >= TEXTUREMODIFIER_STACK_SIZE) {
            PC_Fatal("Too many items in texture modifier stack!");
        }
        kind->stack[kind->stackCount++] = obj->tableIndex;
        // Entering index 4 and then index 7 on an empty stack gives 0x0508; a fifth push shifts
        // the oldest byte out.
        kind->packed = (kind->packed << 8) | uint32_t(obj->tableIndex + 1);
    }
    obj->pushed = 1;
}

static void TileModifier_LeaveImmediately(QTask* task, void*) {
    TileModifierObj* obj = AsTileModifier(task);
    TileModifierKind* kind = TileModifier_KindOf(task);
    if (!obj->pushed || !TileModifier_Active(obj)) {
        return;
    }
    obj->pushed = 0;
    // The top entry is popped without checking whose it is, so objects must be left in the reverse
    // order of entering.
    if (kind->stackCount > 0) {
        kind->stackCount--;
    }
    if (TileModifier_IsHeight(kind)) {
        kind->top = kind->stackCount > 0 ? kind->stack[kind->stackCount - 1] : 0;
        TileTerrain_GetEditState()->activeHeight = kind->top;
    } else {
        kind->packed >>= 8;
        // The shift dropped the newest byte and left the highest one empty, so the fourth entry
        // from the top is put back from the stack. After pushing indices 0 to 4, packed is
        // 0x02030405; one pop gives 0x00020304, and the refill makes it 0x01020304.
        if (kind->stackCount >= 4) {
            kind->packed |= uint32_t(kind->stack[kind->stackCount - 4] + 1) << 24;
        }
    }
}

static void TileModifier_ModifyGroundMaterial(QTask* task, void* data) {
    TileModifierObj* obj = AsTileModifier(task);
    TileModifierQuery* query = static_cast<TileModifierQuery*>(data);
    if (query == nullptr || !TileModifier_HasTile(TileModifier_KindOf(task), obj)) {
        return;
    }
    if (query->count >= TILEMODIFIER_QUERY_STACK) {
        PC_Warning("ModifyGroundMaterial: the query's stack is full (%d)", TILEMODIFIER_QUERY_STACK);
        return;
    }
    // The index stored here counts from 0, unlike the HeightMap stack and the packed bytes; a copy
    // adds its owner's index.
    query->items[query->count++] = obj->tableIndex;
}

static void TileModifier_InGameEval(QTask*, void* data) {
    if (data != nullptr) {
        *static_cast<int32_t*>(data) = 0;
    }
}

static void HeightMap_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = heightmap_kind.params; }
static void TextureModifier_GetParameterList(QTask*, void* data) {
    *static_cast<ParamList**>(data) = texturemodifier_kind.params;
}

static void TileModifier_RegisterKind(TileModifierKind* kind, QTaskHandler parameterList) {
    // The type has to exist first, because every handler below is attached to its number.
    kind->type = TaskType_Create(0, int32_t(sizeof(TileModifierObj)), kind->name, DynCubeObj_GetTypeID());
    const uint16_t type = kind->type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, TileModifier_Create);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, TileModifier_Delete);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), parameterList);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), TileModifier_Update);
    TaskType_SetHandler(type, QTASK_EVENT_ENTERIMMEDIATELY, TileModifier_EnterImmediately);
    TaskType_SetHandler(type, QTASK_EVENT_LEAVEIMMEDIATELY, TileModifier_LeaveImmediately);
    TaskType_SetHandler(type, QTASK_EVENT_MODIFYGROUNDMATERIAL, TileModifier_ModifyGroundMaterial);
    TaskType_SetHandler(type, DynCubeObjInGameEval_Event, TileModifier_InGameEval);
    TileCell_SetObjectHandlers(type);
    // All state of the kind starts empty, so registering again after TileModifier_UnregisterKind
    // carries nothing over; the caller adds the parameter list afterwards.
    std::memset(kind->table, 0, sizeof kind->table);
    std::memset(kind->records, 0, sizeof kind->records);
    kind->count = 0;
    kind->stackCount = 0;
    kind->top = 0;
    kind->packed = 0;
    TileModifier_ResetRandom(kind);
}

static void TileModifier_UnregisterKind(TileModifierKind* kind) {
    ParamList_Free(kind->params);
    kind->params = nullptr;
    TaskType_DeleteAndClear(&kind->type);
    // A count of 0 is enough to make the lookups by index return NULL, though the table itself is
    // not cleared until the next registration.
    kind->count = 0;
    kind->stackCount = 0;
}

// The list receives just an offset and a parameter type, so nothing checks that the type matches
// the field: Bool8 and Int32 must agree with the declaration in TileModifierObj.
#define TILEMODIFIER_PARAM(list, name, type, field, flags) \
    ParamList_Add(list, name, ParamType_Get##type(), offsetof(TileModifierObj, field), flags, nullptr)

void HeightMap_Register() {
    TileModifier_RegisterKind(&heightmap_kind, HeightMap_GetParameterList);
    // The 14 is the number of parameters added below; change both together.
    ParamList* p = heightmap_kind.params = ParamList_Create(14);
    TILEMODIFIER_PARAM(p, "Position", ObjectPos, base.obj.position, 7);
    TILEMODIFIER_PARAM(p, "Level", Int32, level, 7);
    TILEMODIFIER_PARAM(p, "Size", Int32, size, 7);
    TILEMODIFIER_PARAM(p, "isEdit", Bool8, isEdit, 7);
    TILEMODIFIER_PARAM(p, "isSave", Bool8, isSave, 6);
    TILEMODIFIER_PARAM(p, "FIXUPALL", PushButton, fixupAll, 6);
    TILEMODIFIER_PARAM(p, "AUTOSMOOTH", PushButton, autoSmooth, 6);
    TILEMODIFIER_PARAM(p, "MULTIPLE HEIGHT", Bool8, multipleHeight, 6);
    TILEMODIFIER_PARAM(p, "Bitmap ID", Int32, bitmapId, 3);
    TILEMODIFIER_PARAM(p, "NORMALSMOOTH", Int32, normalSmooth, 7);
    TILEMODIFIER_PARAM(p, "BLURSMOOTH", Int32, blurSmooth, 7);
    TILEMODIFIER_PARAM(p, "HEIGHTSMOOTH", Int32, heightSmooth, 6);
    TILEMODIFIER_PARAM(p, "AUTOSMOOTH ALL", PushButton, autoSmoothAll, 6);
    TILEMODIFIER_PARAM(p, "isTraceTop", Bool8, isTraceTop, 6);
}

void HeightMap_Unregister() { TileModifier_UnregisterKind(&heightmap_kind); }
uint16_t HeightMap_GetTypeID() { return heightmap_kind.type; }

void TextureModifier_Register() {
    TileModifier_RegisterKind(&texturemodifier_kind, TextureModifier_GetParameterList);
    // Nine parameters follow, matching the number given here.
    ParamList* p = texturemodifier_kind.params = ParamList_Create(9);
    TILEMODIFIER_PARAM(p, "Position", ObjectPos, base.obj.position, 7);
    TILEMODIFIER_PARAM(p, "Level", Int32, level, 7);
    TILEMODIFIER_PARAM(p, "Material Index", Int32, materialIndex, 7);
    TILEMODIFIER_PARAM(p, "Bitmap ID", Int32, bitmapId, 7);
    TILEMODIFIER_PARAM(p, "Size", Int32, size, 7);
    TILEMODIFIER_PARAM(p, "isEdit", Bool8, isEdit, 7);
    TILEMODIFIER_PARAM(p, "Save", PushButton, save, 6);
    TILEMODIFIER_PARAM(p, "FIXUPALL", PushButton, fixupAll, 6);
    TILEMODIFIER_PARAM(p, "MULTIPLE HEIGHT", Bool8, multipleHeight, 6);
}

void TextureModifier_Unregister() { TileModifier_UnregisterKind(&texturemodifier_kind); }
uint16_t TextureModifier_GetTypeID() { return texturemodifier_kind.type; }

// Takes an index from 0, so a value from HeightMap_GetTop or a byte of TextureModifier_GetPacked
// needs one subtracted first. Do not hold on to the pointer: removing an object can move another
// record into this slot.
static const TileRenderRecord* TileModifier_Record(const TileModifierKind* kind, int32_t index) {
    return index >= 0 && index < kind->count ? &kind->records[index] : nullptr;
}
const TileRenderRecord* HeightMap_GetRenderRecord(int32_t index) { return TileModifier_Record(&heightmap_kind, index); }
const TileRenderRecord* TextureModifier_GetRenderRecord(int32_t index) {
    return TileModifier_Record(&texturemodifier_kind, index);
}
int32_t HeightMap_GetCount() { return heightmap_kind.count; }
int32_t TextureModifier_GetCount() { return texturemodifier_kind.count; }
TileModifierObj* HeightMap_GetObject(int32_t index) {
    return index >= 0 && index < heightmap_kind.count ? heightmap_kind.table[index] : nullptr;
}
TileModifierObj* TextureModifier_GetObject(int32_t index) {
    return index >= 0 && index < texturemodifier_kind.count ? texturemodifier_kind.table[index] : nullptr;
}
// Returns the table index plus one, or 0 when no HeightMap is entered.
int32_t HeightMap_GetTop() { return heightmap_kind.top; }
int32_t TextureModifier_GetStackCount() { return texturemodifier_kind.stackCount; }
uint32_t TextureModifier_GetPacked() { return texturemodifier_kind.packed; }

// ---------------------------------------------------------------------------
// Writers

/*
HeightMap_WriteDirectory: the directory's image (TileDirectory_Image); an
entry without data also gets side 0 in the directory held. The file is
written beside the target and renamed over it only when complete, so a
failed write leaves the old file.
*/
static int HeightMap_WriteDirectory(CubeWorld* world, int32_t kind, const char* ext) {
    const TileTerrain* t = world != nullptr ? world->tileTerrain : nullptr;
    TileDirectory* dir = t == nullptr ? nullptr : (kind == TILEDIRECTORY_HEIGHTS ? t->heights : t->bits);
    if (dir == nullptr) {
        return 0;
    }
    char name[RESOURCE_NAME_MAX];
    // snprintf returns the length it needed, so a result as large as the buffer means the name was
    // cut; nothing is written then, rather than a file under the wrong name.
    if (std::snprintf(name, sizeof name, "%s%s", TileTerrain_GetBaseName(), ext) >= int(sizeof name)) {
        return 0;
    }
    // Done before the image is built, so that entries without data are written with side 0.
    for (int32_t i = 0; i < TILETERRAIN_DIRECTORY_ENTRIES; i++) {
        TileDirectoryEntry& e = dir->entries[i];
        if (dir->tiles[i] == nullptr || TileDirectory_TileBytes(kind, e.side) == 0) {
            e.side = 0;
        }
    }
    const std::vector<uint8_t> image = TileDirectory_Image(dir, kind);
    FileHandle* file = File_OpenReplacement(name);
    if (file == nullptr) {
        PC_Warning("File '%s' could not be opened for writing.", File_StripDevice(name));
        return 0;
    }
    // A failed write still goes through File_CloseReplacement, which is told through `complete`
    // whether the new file may take the old one's place.
    const bool complete = File_Write(file, image.data(), image.size()) != 0;
    if (!File_CloseReplacement(file, name, complete)) {
        PC_Warning("File '%s' could not be opened for writing.", File_StripDevice(name));
        return 0;
    }
    return 1;
}

int HeightMap_WriteBitFile(CubeWorld* world) { return HeightMap_WriteDirectory(world, TILEDIRECTORY_BITS, ".bit"); }
int HeightMap_WriteHeightFile(CubeWorld* world) {
    return HeightMap_WriteDirectory(world, TILEDIRECTORY_HEIGHTS, ".hmp");
}
