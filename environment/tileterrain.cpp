// The tile terrain's data and files.
#include "environment/tileterrain.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/app.h"
#include "core/byteorder.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/resource.h"
#include "render/palette.h"
#include "render/texture.h"
#include "script/script_load.h"
#include "script/script_symbols.h"
#include "world/cameracube.h"
#include "world/cubeworld.h"

// ---------------------------------------------------------------------------
// Orientations

static const int32_t tileterrain_order[TILETERRAIN_ORIENTATIONS][4] = {
    {0, 1, 2, 3}, {2, 0, 3, 1}, {3, 2, 1, 0}, {1, 3, 0, 2}, {1, 0, 3, 2}, {3, 1, 2, 0}, {2, 3, 0, 1}, {0, 2, 1, 3},
};

// Codes apply the mirror first and then the quarter turns. Under an unmirrored r the turns simply
// add; a mirror in r reverses the child's turns, so they are subtracted instead. The mirror bits
// combine by exclusive or, so two mirrors cancel: r = 5 and c = 6 give (5 - 6) & 3 = 3 with no
// mirror bit, code 3. The unsigned wrap does no harm because only the low two bits are kept.
uint32_t TileTerrain_ComposeOrientation(uint32_t r, uint32_t c) {
    r &= 7;
    c &= 7;
    if (r < 4) {
        return ((c ^ r) & 4) + ((c + r) & 3);
    }
    return ((r - c) & 3) + ((c ^ r) & 4);
}

// The orientations leave z alone, so the table only permutes the four children of one z half and
// the upper half adds 4. Octant x = 1, y = 0, z = 1 under code 1 reads row 1, column 1, which is
// 0, and gives stored child 4.
int32_t TileTerrain_StoredChild(uint32_t r, int32_t xBit, int32_t yBit, int32_t zBit) {
    return tileterrain_order[r & 7][(yBit & 1) * 2 + (xBit & 1)] + 4 * (zBit & 1);
}

// The mirror has to come before the turns, the order that TileTerrain_ComposeOrientation and the
// child table rely on. Code 5 takes (1, 2) to (-1, 2) by the mirror and then to (-2, -1) by one
// turn.
void TileTerrain_OrientVertex(uint32_t r, float* x, float* y) {
    if (r & 4) {
        *x = -*x;
    }
    for (uint32_t k = 0; k < (r & 3); k++) {
        // The old x is kept because the next assignment overwrites it before y is set from it.
        const float t = *x;
        *x = -*y;
        *y = t;
    }
}

// Must stay in step with the float version: the same mirror and turn order, only in double
// precision.
void TileTerrain_OrientVertexD(uint32_t r, double* x, double* y) {
    if (r & 4) {
        *x = -*x;
    }
    for (uint32_t k = 0; k < (r & 3); k++) {
        const double t = *x;
        *x = -*y;
        *y = t;
    }
}

// ---------------------------------------------------------------------------
// Leaf cells

static int16_t TileTerrain_ReadS16(const uint8_t* p) {
    int16_t v;
    // Cell offsets come from the node file and are not required to be aligned, so the bytes are
    // copied out rather than read through a cast pointer.
    std::memcpy(&v, p, sizeof v);
    return v;
}

static uint32_t TileTerrain_ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Reads the four header fields one after the other at bytes 0, 2, 4 and 6; the triangle words
// start right behind them at byte 8.
static TileTerrainCell TileTerrain_CellHeader(const void* cell) {
    const uint8_t* p = static_cast<const uint8_t*>(cell);
    return TileTerrainCell{TileTerrain_ReadS16(p), TileTerrain_ReadS16(p + 2),
                           {TileTerrain_ReadS16(p + 4), TileTerrain_ReadS16(p + 6)}};
}

int32_t TileTerrainCell_VertexCount(const void* cell) {
    const TileTerrainCell h = TileTerrain_CellHeader(cell);
    return int32_t(h.vertexCounts[0]) + h.vertexCounts[1];
}

int32_t TileTerrainCell_TriangleCount(const void* cell) { return TileTerrain_CellHeader(cell).triangleCount; }

// Each of the low three bytes of the word is a vertex index. Nothing is range-checked here: the
// cell must have passed TileTerrain_CheckCell and `index` must be below the triangle count.
uint32_t TileTerrainCell_Triangle(const void* cell, int32_t index) {
    return TileTerrain_ReadU32(static_cast<const uint8_t*>(cell) + TILETERRAIN_CELL_HEADER + size_t(index) * 4);
}

uint32_t TileTerrainCell_Vertex(const void* cell, int32_t index) {
    const TileTerrainCell h = TileTerrain_CellHeader(cell);
    // The vertex offset counts from the end of the header, the same origin as the triangle words,
    // so the header size is added first.
    return TileTerrain_ReadU32(static_cast<const uint8_t*>(cell) + TILETERRAIN_CELL_HEADER + size_t(h.vertexOffset) +
                               size_t(index) * 4);
}

void TileTerrain_DecodeVertex(uint32_t word, double cellSize, double* x, double* y, double* z) {
    // Each coordinate is a six-bit field in which 24 stands for the cell centre and 24 steps make
    // one cell size. With a cell size of 48 a step is 2, so a field of 30 decodes to 12 and a
    // field of 0 to -48. Fields go up to 63, so a vertex can lie outside its own cell. The low 14
    // bits of the word play no part.
    const double step = cellSize / 24.0;
    *x = (double((word >> 26) & 63) - 24.0) * step;
    *y = (double((word >> 20) & 63) - 24.0) * step;
    *z = (double((word >> 14) & 63) - 24.0) * step;
}

// Checks the cell at `offset` of the ".cmd" image: header, triangles and
// vertices inside the image, every triangle's indices below the vertex count.
static int TileTerrain_CheckCell(const uint8_t* data, size_t size, uint32_t offset) {
    // The size is compared first, because the subtraction is unsigned and would wrap for an image
    // smaller than one header.
    if (size < TILETERRAIN_CELL_HEADER || offset > size - TILETERRAIN_CELL_HEADER) {
        return 0;
    }
    const uint8_t* cell = data + offset;
    const TileTerrainCell h = TileTerrain_CellHeader(cell);
    // The fields are signed, and a negative one would turn into a huge value in the size_t
    // arithmetic below, so it is refused here.
    if (h.triangleCount < 0 || h.vertexOffset < 0 || h.vertexCounts[0] < 0 || h.vertexCounts[1] < 0) {
        return 0;
    }
    // Room is counted from the end of the header, since the triangle words and the vertex offset
    // both start there.
    const size_t room = size - offset - TILETERRAIN_CELL_HEADER;
    const int32_t vertices = int32_t(h.vertexCounts[0]) + h.vertexCounts[1];
    if (size_t(h.triangleCount) * 4 > room || size_t(h.vertexOffset) + size_t(vertices) * 4 > room) {
        return 0;
    }
    // Indices are single bytes, so a triangle can only reach the first 256 vertices. A cell
    // without vertices passes only if it has no triangles either.
    for (int32_t t = 0; t < h.triangleCount; t++) {
        const uint32_t tri = TileTerrainCell_Triangle(cell, t);
        for (int k = 0; k < 3; k++) {
            if (int32_t((tri >> (8 * k)) & 0xFF) >= vertices) {
                return 0;
            }
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Tile directories

size_t TileDirectory_TileBytes(int32_t kind, uint32_t side) {
    // A power of two shares no bit with the number below it, so side & (side - 1) is 0 only for
    // the accepted sizes; 24 & 23 is 16 and is refused.
    if (side < 8 || side > 256 || (side & (side - 1)) != 0) {
        return 0;
    }
    // Height tiles carry one extra row and column of samples: side 8 takes 9 * 9 = 81 bytes as
    // heights, but 64 / 8 = 8 bytes as bits.
    return kind == TILEDIRECTORY_HEIGHTS ? size_t(side + 1) * (side + 1) : size_t(side) * side / 8;
}

static void TileTerrain_FileError(const char* name) { PC_Warning("Error in tile terrain file '%s'", name); }

// The tiles follow the entry table without gaps or stored offsets, so each position depends on the
// sizes of all tiles before it. One bad side would misplace the rest, which is why the whole file
// is given up. The caller owns the result and releases it with TileDirectory_Free.
TileDirectory* TileDirectory_Parse(const void* data, size_t size, int32_t kind, const char* name) {
    TileDirectory* dir = static_cast<TileDirectory*>(Mem_Alloc(8, sizeof(TileDirectory)));
    // Zeroing makes the directory valid as an empty one and lets TileDirectory_Free take it at any
    // point of the loop below.
    std::memset(dir, 0, sizeof *dir);
    if (data == nullptr || size < TILETERRAIN_DIRECTORY_BYTES) {
        return dir;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    std::memcpy(dir->entries, bytes, TILETERRAIN_DIRECTORY_BYTES);
    size_t at = TILETERRAIN_DIRECTORY_BYTES;
    for (int32_t i = 0; i < TILETERRAIN_DIRECTORY_ENTRIES; i++) {
        TileDirectoryEntry& e = dir->entries[i];
        e.flags &= ~0xFFu;
        if (e.side == 0) {
            // An entry without a tile uses no bytes of the tile data, and whatever the file held
            // in its slot is dropped.
            e.dataSlot = 0;
            continue;
        }
        const size_t n = TileDirectory_TileBytes(kind, e.side);
        // `at` never passes `size`, so the subtraction cannot wrap, and comparing with what is
        // left avoids an overflowing sum.
        if (n == 0 || n > size - at) {
            TileTerrain_FileError(name);
            TileDirectory_Free(dir);
            return nullptr;
        }
        dir->tiles[i] = static_cast<uint8_t*>(Mem_Alloc(8, n));
        std::memcpy(dir->tiles[i], bytes + at, n);
        e.dataSlot = 1;
        dir->loaded[i] = 1;
        at += n;
    }
    return dir;
}

void TileDirectory_Free(TileDirectory* directory) {
    if (directory == nullptr) {
        return;
    }
    for (int32_t i = 0; i < TILETERRAIN_DIRECTORY_ENTRIES; i++) {
        // A shared tile belongs to someone else, so only the directory's pointer to it goes away.
        if (!directory->shared[i]) {
            Mem_Free(directory->tiles[i]);
        }
    }
    Mem_Free(directory);
}

/*
TileDirectory_Image: the entries as held, except that an entry without a
tile (or whose side no tile can have) is stored with side 0, and the data
slot holds 1 for an entry with a tile (the slot holds no address in a file);
then the tiles in entry order, so that the parser takes the image back.
*/
std::vector<uint8_t> TileDirectory_Image(const TileDirectory* directory, int32_t kind) {
    // The first loop only adds up sizes so that the image is allocated once. `kind` must be the
    // kind the directory was parsed with, because it decides how many bytes are copied from each
    // tile.
    size_t total = TILETERRAIN_DIRECTORY_BYTES;
    for (int32_t i = 0; i < TILETERRAIN_DIRECTORY_ENTRIES; i++) {
        if (directory->tiles[i] != nullptr) {
            total += TileDirectory_TileBytes(kind, directory->entries[i].side);
        }
    }
    std::vector<uint8_t> image(total);
    size_t at = TILETERRAIN_DIRECTORY_BYTES;
    for (int32_t i = 0; i < TILETERRAIN_DIRECTORY_ENTRIES; i++) {
        const TileDirectoryEntry& e = directory->entries[i];
        const size_t n = directory->tiles[i] != nullptr ? TileDirectory_TileBytes(kind, e.side) : 0;
        // Entries are 12 bytes apart with the slot at 0, the flags at 4 and the side at 8, so
        // entry 2 has its side at byte 32.
        Byte_WriteU32LE(image.data() + i * 12, n != 0 ? 1u : 0u);
        Byte_WriteU32LE(image.data() + i * 12 + 4, e.flags);
        Byte_WriteU32LE(image.data() + i * 12 + 8, n != 0 ? e.side : 0u);
        if (n != 0) {
            std::memcpy(image.data() + at, directory->tiles[i], n);
            at += n;
        }
    }
    return image;
}

// ---------------------------------------------------------------------------
// Lightmaps

static TileLightmapSlot tileterrain_lightmaps[TILETERRAIN_LIGHTMAP_SLOTS];
// Doubles as the flag for a lightmap block: TileTerrain_HasLightmapBlock and
// TileTerrain_ReloadLightmaps test its first character, and freeing the lightmaps clears it.
static char tileterrain_lightmapName[RESOURCE_NAME_MAX];
static char tileterrain_baseName[RESOURCE_NAME_MAX];
static TextureList* tileterrain_textures;
static Palette tileterrain_palette{-1, 0, nullptr};
// Pairs Palette_Alloc with Palette_DeAlloc; while it is 0, TileTerrain_GetPalette gives NULL.
static int32_t tileterrain_paletteMade;
static CubeWorld* tileterrain_texturesWorld;   // the world the textures were loaded for

// A record is a four-byte side followed by side * side texel bytes, and its place in the file is
// its slot number. A record with side 0 is only four bytes long but still takes up a slot. An
// empty file is well-formed and calls nothing back.
int TileTerrain_ParseLightmaps(const void* data, size_t size, const char* name, TileLightmapRecordFn fn, void* user) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Check every record first, so a malformed file changes nothing.
    for (int pass = 0; pass < 2; pass++) {
        size_t at = 0;
        int32_t slot = 0;
        while (at < size) {
            if (size - at < 4 || slot >= TILETERRAIN_LIGHTMAP_SLOTS) {
                TileTerrain_FileError(name);
                return 0;
            }
            const uint32_t side = TileTerrain_ReadU32(bytes + at);
            at += 4;
            // The limit is tested first and the product is taken in 64 bits; in 32 bits a side of
            // 65536 would multiply to 0 and pass as an empty record.
            if (side > 4096 || uint64_t(side) * side > size - at) {
                TileTerrain_FileError(name);
                return 0;
            }
            if (pass == 1) {
                // The texel pointer leads into the caller's file image, so a callback must use or
                // copy the texels before that image is released.
                fn(slot, int32_t(side), bytes + at, user);
            }
            at += size_t(side) * side;
            slot++;
        }
    }
    return 1;
}

TileLightmapSlot* TileTerrain_GetLightmapSlot(int32_t slot) {
    return slot >= 0 && slot < TILETERRAIN_LIGHTMAP_SLOTS ? &tileterrain_lightmaps[slot] : nullptr;
}

// Creation and reload share this format, so fresh texels reach a texture in the layout it was made
// with.
constexpr uint32_t TILETERRAIN_LIGHTMAP_FORMAT = 1;
constexpr uint32_t TILETERRAIN_LIGHTMAP_FLAGS = 0x20000000;

// The slot must be empty, since its texture pointer is overwritten without a release, and the
// palette must already exist because the new texture is given it.
static void TileTerrain_CreateLightmap(int32_t slot, int32_t side, const uint8_t* texels, void*) {
    TileLightmapSlot& s = tileterrain_lightmaps[slot];
    s.side = side;
    if (side == 0) {
        return;
    }
    s.texture = static_cast<Texture*>(Mem_Alloc(8, sizeof(Texture)));
    std::memset(s.texture, 0, sizeof(Texture));
    Texture_Create(s.texture, &tileterrain_palette, uint32_t(side), uint32_t(side), uint32_t(side),
                   TILETERRAIN_LIGHTMAP_FORMAT, 0, TILETERRAIN_LIGHTMAP_FLAGS, texels);
}

static void TileTerrain_DownloadLightmap(int32_t slot, int32_t side, const uint8_t* texels, void*) {
    TileLightmapSlot& s = tileterrain_lightmaps[slot];
    // A reload only refills textures that exist. A record whose side has changed no longer fits
    // its texture, so the old picture stays.
    if (s.texture != nullptr && side == s.side && side != 0) {
        Texture_Download(s.texture, &tileterrain_palette, uint32_t(side), uint32_t(side), uint32_t(side),
                         TILETERRAIN_LIGHTMAP_FORMAT, texels);
    }
}

static void TileTerrain_FreeTextures();
static void TileTerrain_FreeGeometry(CubeWorld* world);

static void TileTerrain_FreeLightmaps() {
    for (TileLightmapSlot& s : tileterrain_lightmaps) {
        if (s.texture != nullptr) {
            // The texture's contents are released before the structure that refers to them, which
            // TileTerrain_CreateLightmap allocated separately.
            Texture_DeAlloc(s.texture);
            Mem_Free(s.texture);
        }
        s = TileLightmapSlot{};
    }
    tileterrain_lightmapName[0] = '\0';
}

static int TileTerrain_NameFits(const char* base, const char* ext, char* out) {
    // snprintf returns the length the full name needs, so a result below the buffer size means
    // nothing was cut off. A name that is too long still leaves a terminated, shortened text in
    // `out`.
    return std::snprintf(out, RESOURCE_NAME_MAX, "%s%s", base, ext) < int(RESOURCE_NAME_MAX);
}

const char* TileTerrain_GetBaseName() { return tileterrain_baseName; }
int TileTerrain_HasLightmapBlock() { return tileterrain_lightmapName[0] != '\0'; }
TextureList* TileTerrain_GetTextureList(CubeWorld*) { return tileterrain_textures; }
Palette* TileTerrain_GetPalette() { return tileterrain_paletteMade ? &tileterrain_palette : nullptr; }

// Call this before TileTerrain_Load for the same world: that function replaces only the geometry
// and leaves what is loaded here in place.
void TileTerrain_LoadTextures(const char* baseName, CubeWorld* world) {
    if (tileterrain_texturesWorld != nullptr) {
        // This frees the earlier world's geometry as well as the textures, so the remembered
        // pointer must still be valid. A world therefore has to go through TileTerrain_Free before
        // it is destroyed.
        TileTerrain_Free(tileterrain_texturesWorld);
    }
    tileterrain_texturesWorld = world;
    char name[RESOURCE_NAME_MAX];
    if (!TileTerrain_NameFits(baseName, ".tex", name)) {
        TileTerrain_FileError(baseName);
        return;
    }
    std::snprintf(tileterrain_baseName, sizeof tileterrain_baseName, "%s", baseName);
    // One renderer drives textures here, so there is no loading mode to switch around the list.
    tileterrain_textures = TextureList_Load(name);
    uint32_t entries[256];
    for (uint32_t i = 0; i < 256; i++) {
        // The index goes into bits 16 to 23 and the other bits stay 0; entry 128 becomes
        // 0x00800000.
        entries[i] = i << 16;
    }
    // The palette comes before the lightmaps because TileTerrain_CreateLightmap passes it to every
    // texture it creates.
    Palette_Alloc(&tileterrain_palette, 0, reinterpret_cast<const uint8_t*>(entries));
    tileterrain_paletteMade = 1;
    // `name` is reused here and now holds the lightmap file's name. Leaving at this point is a
    // normal result: the texture list and palette stay loaded and the slots stay empty.
    if (!App_UseTerrainLightmaps() || !TileTerrain_NameFits(baseName, ".lmp", name) || !Resource_Exists(name)) {
        return;
    }
    size_t size = 0;
    const void* data = Resource_Load(name, &size);
    std::snprintf(tileterrain_lightmapName, sizeof tileterrain_lightmapName, "%s", name);
    TileTerrain_ParseLightmaps(data, size, name, TileTerrain_CreateLightmap, nullptr);
    // Released only after parsing, as the callbacks read the texels straight from the loaded
    // image.
    Texture_ReleaseResource(name);
}

void TileTerrain_ReloadLightmaps(CubeWorld*) {
    if (tileterrain_lightmapName[0] == '\0' || !Resource_Exists(tileterrain_lightmapName)) {
        return;
    }
    size_t size = 0;
    const void* data = Resource_Load(tileterrain_lightmapName, &size);
    TileTerrain_ParseLightmaps(data, size, tileterrain_lightmapName, TileTerrain_DownloadLightmap, nullptr);
    Texture_ReleaseResource(tileterrain_lightmapName);
}

// ---------------------------------------------------------------------------
// Materials and tile maps

static TileTerrainMaterial tileterrain_materials[TILETERRAIN_MATERIAL_COUNT];
static uint8_t tileterrain_tileMaps[TILETERRAIN_TILEMAP_COUNT][64];
static int32_t tileterrain_scriptFault;

const TileTerrainMaterial* TileTerrainMaterial_Get(int32_t index) {
    return index >= 0 && index < TILETERRAIN_MATERIAL_COUNT ? &tileterrain_materials[index] : nullptr;
}

const uint8_t* TileTerrainTileMap_Get(int32_t index) {
    return index >= 0 && index < TILETERRAIN_TILEMAP_COUNT ? tileterrain_tileMaps[index] : nullptr;
}

static ScriptValue* TileTerrain_Empty(ScriptValue* result) {
    result->i = 0;
    result->r = 0.0;
    result->s = "";
    return result;
}

static ScriptValue* TileTerrain_MaterialNative(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    // A wrong argument count is turned into index -1, so both mistakes end in the branch below and
    // no argument is read from a call that is too short.
    const int32_t index = Script_GetArgCount(ctx) == TILETERRAIN_MATERIAL_ARGS ? Script_GetIntArg(0, ctx) : -1;
    if (index < 0 || index >= TILETERRAIN_MATERIAL_COUNT) {
        Script_Error("CreateTerrainMaterial: %d arguments (%d needed), index %d (0 to %d)\n", Script_GetArgCount(ctx),
                     TILETERRAIN_MATERIAL_ARGS, index, TILETERRAIN_MATERIAL_COUNT - 1);
        // TileTerrain_RunScript checks this flag after the run, so one bad call makes the whole
        // script count as failed even if Script_Run succeeds.
        tileterrain_scriptFault = 1;
        return TileTerrain_Empty(result);
    }
    TileTerrainMaterial& m = tileterrain_materials[index];
    m.value = Script_GetIntArg(1, ctx);
    for (int32_t l = 0; l < TILETERRAIN_MATERIAL_LAYERS; l++) {
        // Arguments 0 and 1 are the index and the material's own value, then come seven per layer:
        // layer 0 starts at 2, layer 1 at 9 and layer 31 at 219, which ends at 225, the last of
        // the 226.
        const int a = 2 + l * 7;
        TileTerrainMaterialLayer& layer = m.layers[l];
        layer.value0 = Script_GetIntArg(a, ctx);
        layer.value1 = float(Script_GetRealArg(a + 1, ctx));
        layer.value2 = float(Script_GetRealArg(a + 2, ctx));
        // Halved in double precision before narrowing; a script value of 3.0 is stored as 1.5.
        layer.value3Half = float(Script_GetRealArg(a + 3, ctx) * 0.5);
        layer.value4 = Script_GetIntArg(a + 4, ctx);
        layer.value5Half = float(Script_GetRealArg(a + 5, ctx) * 0.5);
        layer.value6 = Script_GetIntArg(a + 6, ctx);
    }
    return TileTerrain_Empty(result);
}

static ScriptValue* TileTerrain_TileMapNative(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    const int32_t index = Script_GetArgCount(ctx) == TILETERRAIN_TILEMAP_ARGS ? Script_GetIntArg(0, ctx) : -1;
    if (index < 0 || index >= TILETERRAIN_TILEMAP_COUNT) {
        Script_Error("CreateTerrainTileMap: %d arguments (%d needed), index %d (0 to %d)\n", Script_GetArgCount(ctx),
                     TILETERRAIN_TILEMAP_ARGS, index, TILETERRAIN_TILEMAP_COUNT - 1);
        tileterrain_scriptFault = 1;
        return TileTerrain_Empty(result);
    }
    for (int i = 0; i < 64; i++) {
        // Only the low eight bits are kept, so 255 stays 255 but 256 becomes 0.
        tileterrain_tileMaps[index][i] = uint8_t(Script_GetIntArg(1 + i, ctx));
    }
    return TileTerrain_Empty(result);
}

// Runs the terrain's material script; 1 when it ran without a fault.
static int TileTerrain_RunScript(const char* name) {
    ScriptProgram* program = Script_Load(name);
    if (program == nullptr) {
        TileTerrain_FileError(name);
        return 0;
    }
    // The two functions exist only while this script runs; both are removed again below whether it
    // succeeds or not.
    Script_RegisterFunction("CreateTerrainMaterial", TileTerrain_MaterialNative, TILETERRAIN_MATERIAL_ARGS);
    Script_RegisterFunction("CreateTerrainTileMap", TileTerrain_TileMapNative, TILETERRAIN_TILEMAP_ARGS);
    const int savedMax = Script_GetMaxArguments();
    // A material call has 226 arguments, so the limit is raised when it is lower. A higher limit
    // is left alone, and the saved value is put back after the run.
    if (savedMax < TILETERRAIN_MATERIAL_ARGS) {
        Script_SetMaxArguments(TILETERRAIN_MATERIAL_ARGS);
    }
    // The flag is static and would otherwise carry a fault over from an earlier terrain's script.
    tileterrain_scriptFault = 0;
    const int ran = Script_Run(program);
    // All clean-up happens before the result is looked at, so a failing script leaves the limit
    // and the symbol table as a good one does.
    Script_SetMaxArguments(savedMax);
    Script_RemoveSymbol("CreateTerrainTileMap");
    Script_RemoveSymbol("CreateTerrainMaterial");
    Script_Free(program);
    if (!ran || tileterrain_scriptFault) {
        TileTerrain_FileError(name);
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// The terrain

static void* TileTerrain_Copy(const void* data, size_t size) {
    // At least one byte is requested, so an empty image still gets a block of its own.
    void* copy = Mem_Alloc(8, size > 0 ? size : 1);
    if (size > 0) {
        std::memcpy(copy, data, size);
    }
    return copy;
}

TileTerrain* TileTerrain_Build(const void* bits, size_t bitsSize, const void* heights, size_t heightsSize,
                               const void* cells, size_t cellsSize, const void* nodes, size_t nodesSize,
                               const char* baseName) {
    char name[RESOURCE_NAME_MAX];
    const size_t nodeCount = nodesSize / TILETERRAIN_NODE_BYTES;
    // At least two records are needed because the root is node 1, so 64 bytes is the smallest file
    // accepted. Child numbers are 16 bits wide, which caps the count at 65536.
    if (nodesSize % TILETERRAIN_NODE_BYTES != 0 || nodeCount <= size_t(TILETERRAIN_ROOT_NODE) || nodeCount > 65536) {
        TileTerrain_NameFits(baseName, ".ctr", name);
        TileTerrain_FileError(name);
        return nullptr;
    }
    TileTerrain* t = static_cast<TileTerrain*>(Mem_Alloc(8, sizeof(TileTerrain)));
    // With every pointer NULL, TileTerrain_Destroy can take the terrain at whatever stage a fault
    // is found.
    std::memset(t, 0, sizeof *t);
    // The leaf pointers set below lead into this copy, not into the caller's image, so the caller
    // may release its image once this returns.
    t->cellData = static_cast<const uint8_t*>(TileTerrain_Copy(cells, cellsSize));
    t->cellSize = cellsSize;
    t->nodeData = static_cast<const uint8_t*>(TileTerrain_Copy(nodes, nodesSize));
    t->nodeSize = nodesSize;
    t->nodeCount = int32_t(nodeCount);
    TileTerrainNode* decoded = static_cast<TileTerrainNode*>(Mem_Alloc(8, nodeCount * sizeof(TileTerrainNode)));
    t->nodes = decoded;
    const char* faulty = nullptr;
    // Decoding stops after the first faulty node. The records behind it stay unset, which does no
    // harm because the terrain is then destroyed unread.
    for (size_t i = 0; i < nodeCount && faulty == nullptr; i++) {
        const uint8_t* rec = t->nodeData + i * TILETERRAIN_NODE_BYTES;
        TileTerrainNode& n = decoded[i];
        // Record layout: child numbers in bytes 0 to 15, orientation codes in 16 to 23, the child
        // mask at 24 and the cell offset at 28. Bytes 25 to 27 are not read.
        std::memcpy(n.children, rec, 16);
        std::memcpy(n.orientation, rec + 16, 8);
        n.childMask = rec[24];
        const uint32_t offset = TileTerrain_ReadU32(rec + 28);
        n.leaf = nullptr;
        if (i == 0) {
            n.childMask = 0;   // never visited
            continue;
        }
        for (int k = 0; k < 8; k++) {
            // Only children named in the mask are checked, so the entries of absent children may
            // hold anything. Code that walks the tree must test childMask before using children or
            // orientation.
            if ((n.childMask & (1 << k)) && (n.children[k] >= nodeCount || n.orientation[k] > 7)) {
                faulty = ".ctr";
            }
        }
        // A node with children may have an offset that leads to no usable cell and simply gets no
        // leaf. A node without children has nothing else to show, so there the same offset is an
        // error.
        if (TileTerrain_CheckCell(t->cellData, cellsSize, offset)) {
            n.leaf = t->cellData + offset;
        } else if (n.childMask == 0) {
            faulty = ".cmd";   // a leaf whose cell is not inside the cell data
        }
    }
    if (faulty == nullptr) {
        t->bits = TileDirectory_Parse(bits, bitsSize, TILEDIRECTORY_BITS, (TileTerrain_NameFits(baseName, ".bit", name), name));
        if (t->bits == nullptr) {
            faulty = "";
        }
    }
    // Without height data the terrain is still complete and `heights` stays NULL, so users of that
    // field must test it.
    if (faulty == nullptr && heights != nullptr) {
        t->heights =
            TileDirectory_Parse(heights, heightsSize, TILEDIRECTORY_HEIGHTS, (TileTerrain_NameFits(baseName, ".hmp", name), name));
        if (t->heights == nullptr) {
            faulty = "";
        }
    }
    if (faulty != nullptr) {
        if (faulty[0] != '\0') {
            TileTerrain_NameFits(baseName, faulty, name);
            TileTerrain_FileError(name);
        }
        TileTerrain_Destroy(t);
        return nullptr;
    }
    return t;
}

// Takes NULL and half-built terrains, which TileTerrain_Load and TileTerrain_Build hand over on
// failure. Leaf pointers need no release of their own because they lead into cellData.
void TileTerrain_Destroy(TileTerrain* terrain) {
    if (terrain == nullptr) {
        return;
    }
    TileDirectory_Free(terrain->bits);
    TileDirectory_Free(terrain->heights);
    Mem_Free(const_cast<TileTerrainNode*>(terrain->nodes));
    Mem_Free(const_cast<uint8_t*>(terrain->cellData));
    Mem_Free(const_cast<uint8_t*>(terrain->nodeData));
    Mem_Free(terrain);
}

// The new terrain is built and its script run before the old geometry is freed, so after a failure
// the world still holds its earlier terrain.
int TileTerrain_Load(CubeWorld* world, const char* baseName) {
    CameraCube_ResetPatchHash();
    char bitName[RESOURCE_NAME_MAX], hmpName[RESOURCE_NAME_MAX], cmdName[RESOURCE_NAME_MAX],
        ctrName[RESOURCE_NAME_MAX], qscName[RESOURCE_NAME_MAX];
    if (!TileTerrain_NameFits(baseName, ".bit", bitName) || !TileTerrain_NameFits(baseName, ".hmp", hmpName) ||
        !TileTerrain_NameFits(baseName, ".cmd", cmdName) || !TileTerrain_NameFits(baseName, ".ctr", ctrName) ||
        !TileTerrain_NameFits(baseName, ".qsc", qscName)) {
        TileTerrain_FileError(baseName);
        return 0;
    }
    size_t bitSize = 0, hmpSize = 0, cmdSize = 0, ctrSize = 0;
    const void* bits = Resource_Load(bitName, &bitSize);
    // Height data is the only optional part, so it alone is looked up before loading.
    const void* heights = Resource_Exists(hmpName) ? Resource_Load(hmpName, &hmpSize) : nullptr;
    const void* cells = Resource_Load(cmdName, &cmdSize);
    const void* nodes = Resource_Load(ctrName, &ctrSize);
    TileTerrain* terrain = TileTerrain_Build(bits, bitSize, heights, hmpSize, cells, cmdSize, nodes, ctrSize, baseName);
    // TileTerrain_Build has copied what it needs, so the images are released whether it succeeded
    // or not. The existence test skips an absent height file.
    for (const char* name : {bitName, hmpName, cmdName, ctrName}) {
        if (Resource_Exists(name)) {
            Texture_ReleaseResource(name);
        }
    }
    // The script runs only when the geometry was good; otherwise `terrain` may be NULL here, which
    // TileTerrain_Destroy accepts.
    if (terrain == nullptr || !TileTerrain_RunScript(qscName)) {
        TileTerrain_Destroy(terrain);
        return 0;
    }
    // Only the geometry of an earlier terrain goes: the textures were just loaded for this one.
    TileTerrain_FreeGeometry(world);
    // Set only after the old geometry is gone, because freeing it clears this field and the work
    // blocks.
    world->tileTerrain = terrain;
    // 256 records of four 32-bit words make 4096 bytes, zeroed like the grid that follows.
    world->tileTerrainBlocks[0] = Mem_Alloc(8, TILETERRAIN_WORK_RECORDS * 4 * sizeof(uint32_t));
    std::memset(world->tileTerrainBlocks[0], 0, TILETERRAIN_WORK_RECORDS * 4 * sizeof(uint32_t));
    world->tileTerrainBlocks[1] = Mem_Alloc(8, TILETERRAIN_WORK_GRID_BYTES);
    std::memset(world->tileTerrainBlocks[1], 0, TILETERRAIN_WORK_GRID_BYTES);
    world->tileTerrainActive = 0;
    return 1;
}

void TileTerrain_Free(CubeWorld* world) {
    // Another world (a menu's model view) holds none of the terrain's textures.
    if (world == tileterrain_texturesWorld) {
        TileTerrain_FreeTextures();
    }
    TileTerrain_FreeGeometry(world);
}

static void TileTerrain_FreeGeometry(CubeWorld* world) {
    if (world == nullptr) {
        return;
    }
    TileTerrain_Destroy(world->tileTerrain);
    world->tileTerrain = nullptr;
    // Taken by reference so that the NULL is written into the world itself; a second call then
    // finds no old address to free again.
    for (void*& block : world->tileTerrainBlocks) {
        Mem_Free(block);
        block = nullptr;
    }
    world->tileTerrainActive = 0;
}

static void TileTerrain_FreeTextures() {
    // Forgetting the owner keeps the next TileTerrain_LoadTextures from calling TileTerrain_Free
    // on a world that may be gone by then.
    tileterrain_texturesWorld = nullptr;
    if (tileterrain_textures != nullptr) {
        TextureList_Free(tileterrain_textures);
        tileterrain_textures = nullptr;
    }
    if (tileterrain_paletteMade) {
        Palette_DeAlloc(&tileterrain_palette);
        // Puts back the value the palette starts with, so after unloading it looks as it did
        // before the first load.
        tileterrain_palette.renderMode = -1;
        tileterrain_paletteMade = 0;
    }
    TileTerrain_FreeLightmaps();
}
