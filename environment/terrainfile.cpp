// Height-field terrain grid files: ".thm" heights, ".tmm" materials and ".tlm"
// lightmap colours of one map, looked up as a loose file in the mission's
// heightmaps folder first and then as a member of the loaded archive.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/byteorder.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/resource.h"
#include "environment/terrain.h"

constexpr const char* TERRAIN_FOLDER = "MISSION:heightmaps";
constexpr const char* TERRAIN_FILE_STEM = "heightmap";
// File names carry the map's ID in three digits.
constexpr int32_t TERRAIN_FILE_ID_LIMIT = 1000;

namespace {

struct GridKind {
    int32_t kind;
    const char* extension;
    int headerBytes;
    int widthOffset;
    size_t sampleBytes;
};
constexpr GridKind kHeights{TERRAIN_KIND_HEIGHTS, "thm", TERRAIN_HEIGHTS_HEADER, 44, 4};
constexpr GridKind kMaterials{TERRAIN_KIND_MATERIALS, "tmm", TERRAIN_GRID_HEADER, 36, 1};
constexpr GridKind kLightmap{TERRAIN_KIND_LIGHTMAP, "tlm", TERRAIN_GRID_HEADER, 36, 4};

const GridKind* GridKind_Find(int32_t kind) {
    for (const GridKind* k : {&kHeights, &kMaterials, &kLightmap}) {
        if (k->kind == kind) {
            return k;
        }
    }
    return nullptr;
}

// The index of the first height of a ".thm" sample block that is NaN or
// infinite, or `count` when all are finite.
size_t GridKind_FirstNonFiniteHeight(const uint8_t* samples, size_t count) {
    for (size_t i = 0; i < count; i++) {
        if (!std::isfinite(Byte_ReadF32LE(samples + 4 * i))) {
            return i;
        }
    }
    return count;
}

}  // namespace

/*
TerrainGrid_Parse: a grid file image matches when its format word, kind,
width and height are the wanted ones and it holds every sample; a shorter
image counts as missing, so nothing past its end is read. Heights that are
not finite numbers made every query and the pyramids answer NaN: such a
file is refused (-1) before anything is copied.
*/
int TerrainGrid_Parse(const void* data, size_t size, int32_t kind, int32_t width, int32_t height, void* out) {
    const GridKind* k = GridKind_Find(kind);
    if (k == nullptr || data == nullptr || width <= 0 || height <= 0 || size < size_t(k->headerBytes)) {
        return 0;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (Byte_ReadU32LE(bytes) != TERRAIN_FILE_WORD || int32_t(Byte_ReadU32LE(bytes + 32)) != kind ||
        int32_t(Byte_ReadU32LE(bytes + k->widthOffset)) != width ||
        int32_t(Byte_ReadU32LE(bytes + k->widthOffset + 4)) != height) {
        return 0;
    }
    size_t count = size_t(width) * size_t(height);
    if ((size - size_t(k->headerBytes)) / k->sampleBytes < count) {
        return 0;
    }
    const uint8_t* samples = bytes + k->headerBytes;
    if (kind == TERRAIN_KIND_HEIGHTS && GridKind_FirstNonFiniteHeight(samples, count) < count) {
        return -1;
    }
    if (out == nullptr) {
        return 1;
    }
    if (kind == TERRAIN_KIND_MATERIALS) {
        std::memcpy(out, samples, count);
    } else if (kind == TERRAIN_KIND_HEIGHTS) {
        float* heights = static_cast<float*>(out);
        for (size_t i = 0; i < count; i++) {
            heights[i] = Byte_ReadF32LE(samples + 4 * i);
        }
    } else {
        uint32_t* colours = static_cast<uint32_t*>(out);
        for (size_t i = 0; i < count; i++) {
            colours[i] = Byte_ReadU32LE(samples + 4 * i);
        }
    }
    return 1;
}

/*
TerrainMap_ReadGrid: tries the loose file in the heightmaps folder, then
the bare name an archive member is registered under. A resource already
known is taken as it is; a file that exists is loaded (a file that exists
but cannot be loaded is fatal). The samples are copied into `out`, so the
map never points into a resource that level end releases; a file this
call loaded is released again, as is one whose header does not match.
*/
static int TerrainMap_ReadGrid(const TerrainMap* map, const GridKind& k, void* out) {
    char names[2][RESOURCE_NAME_MAX];
    std::snprintf(names[0], sizeof(names[0]), "%s/%s%03d.%s", TERRAIN_FOLDER, TERRAIN_FILE_STEM, map->id,
                  k.extension);
    std::snprintf(names[1], sizeof(names[1]), "%s%03d.%s", TERRAIN_FILE_STEM, map->id, k.extension);
    for (const char* name : names) {
        ResourceNode* node = nullptr;
        bool known = Resource_Find(name, &node) != 0;
        if (!known && !File_Exists(name)) {
            continue;
        }
        size_t size = 0;
        const void* data = Resource_Load(name, &size);
        int ok = TerrainGrid_Parse(data, size, k.kind, map->loadedWidth, map->loadedHeight, out);
        if (ok < 0) {
            const size_t bad = GridKind_FirstNonFiniteHeight(static_cast<const uint8_t*>(data) + k.headerBytes,
                                                             size_t(map->loadedWidth) * size_t(map->loadedHeight));
            PC_Warning("Heightmap file '%s' refused: height %zu (column %zu, row %zu) is not a finite number", name,
                       bad, bad % size_t(map->loadedWidth), bad / size_t(map->loadedWidth));
            ok = 0;
        }
        // Archive members belong to their archive; a whole file is released once copied.
        if (!known) {
            Resource_FreeByData(data);
        } else if (!ok && node != nullptr && node->kind == RESOURCE_WHOLE_FILE) {
            Resource_FreeNode(node);
        }
        if (ok) {
            return 1;
        }
    }
    return 0;
}

void TerrainMap_FreeGrids(TerrainMap* map) {
    Mem_Free(map->heights);
    Mem_Free(map->materials);
    Mem_Free(map->lightmap);
    map->heights = nullptr;
    map->materials = nullptr;
    map->lightmap = nullptr;
    map->heightBytes = 0;
    if (map->textureExists) {
        Texture_DeAlloc(&map->lightmapTexture);
    }
    std::memset(&map->lightmapTexture, 0, sizeof(map->lightmapTexture));
    map->textureExists = 0;
    map->heightsFromFile = map->materialsFromFile = map->lightmapFromFile = 0;
}

void TerrainMap_UpdateLightmapTexture(TerrainMap* map) {
    if (map->lightmap == nullptr) {
        return;
    }
    if (map->textureExists) {
        Texture_DeAlloc(&map->lightmapTexture);
    }
    uint32_t width = uint32_t(map->loadedWidth), height = uint32_t(map->loadedHeight);
    Texture_Create(&map->lightmapTexture, nullptr, width * 4, width, height, TEXFMT_A8R8G8B8, 0, 0, map->lightmap);
    map->textureExists = 1;
}

/*
TerrainMap_LoadFiles: the three grids of a map at its "Map width" x "Map
height". A grid whose file is missing or does not match starts flat (heights
0, materials 0, lightmap white) and flags the maps as changed; a lightmap read
from a file makes the terrain's lightmaps valid.
*/
void TerrainMap_LoadFiles(TerrainMap* map) {
    map->loadedWidth = TerrainMap_ClampSize(map->mapWidth);
    map->loadedHeight = TerrainMap_ClampSize(map->mapHeight);
    if (map->id < 0 || map->id >= TERRAIN_FILE_ID_LIMIT) {
        PC_Fatal("Error occured while loading heightmaps");
    }
    TerrainMap_FreeGrids(map);
    size_t count = size_t(map->loadedWidth) * size_t(map->loadedHeight);
    map->heights = static_cast<float*>(Mem_Alloc(16, count * sizeof(float)));
    map->materials = static_cast<uint8_t*>(Mem_Alloc(16, count));
    map->lightmap = static_cast<uint32_t*>(Mem_Alloc(16, count * sizeof(uint32_t)));
    map->heightBytes = int32_t(count * sizeof(float));

    map->heightsFromFile = uint8_t(TerrainMap_ReadGrid(map, kHeights, map->heights));
    if (!map->heightsFromFile) {
        std::fill(map->heights, map->heights + count, 0.0f);
        Terrain_State.mapsChanged = 1;
    }
    map->materialsFromFile = uint8_t(TerrainMap_ReadGrid(map, kMaterials, map->materials));
    if (!map->materialsFromFile) {
        std::memset(map->materials, 0, count);
        Terrain_State.mapsChanged = 1;
    }
    map->lightmapFromFile = uint8_t(TerrainMap_ReadGrid(map, kLightmap, map->lightmap));
    if (map->lightmapFromFile) {
        Terrain* terrain = Terrain_FindAncestor(&map->task);
        if (terrain != nullptr) {
            terrain->lightmapsInvalid = 0;
        }
    } else {
        std::fill(map->lightmap, map->lightmap + count, TERRAIN_WHITE);
        Terrain_State.mapsChanged = 1;
    }
    TerrainMap_UpdateLightmapTexture(map);
}

/*
TerrainGrid_Image: one grid file whole, the header (bytes the loader does
not read are 0) and then the samples, each written as TerrainGrid_Parse
reads it back.
*/
std::vector<uint8_t> TerrainGrid_Image(int32_t kind, int32_t width, int32_t height, const void* samples) {
    const GridKind* k = GridKind_Find(kind);
    if (k == nullptr || width <= 0 || height <= 0 || samples == nullptr) {
        return {};
    }
    const size_t count = size_t(width) * size_t(height);
    std::vector<uint8_t> image(size_t(k->headerBytes) + count * k->sampleBytes, 0);
    Byte_WriteU32LE(image.data(), TERRAIN_FILE_WORD);
    Byte_WriteU32LE(image.data() + 32, uint32_t(kind));
    Byte_WriteU32LE(image.data() + k->widthOffset, uint32_t(width));
    Byte_WriteU32LE(image.data() + k->widthOffset + 4, uint32_t(height));
    uint8_t* out = image.data() + k->headerBytes;
    if (kind == TERRAIN_KIND_MATERIALS) {
        std::memcpy(out, samples, count);
    } else if (kind == TERRAIN_KIND_HEIGHTS) {
        const float* heights = static_cast<const float*>(samples);
        for (size_t i = 0; i < count; i++) {
            Byte_WriteU32LE(out + 4 * i, std::bit_cast<uint32_t>(heights[i]));
        }
    } else {
        const uint32_t* colours = static_cast<const uint32_t*>(samples);
        for (size_t i = 0; i < count; i++) {
            Byte_WriteU32LE(out + 4 * i, colours[i]);
        }
    }
    return image;
}

// One grid file of a map, replaced whole.
static int TerrainMap_WriteGrid(const TerrainMap* map, const GridKind& k, const char* folder) {
    const void* samples = k.kind == TERRAIN_KIND_HEIGHTS     ? static_cast<const void*>(map->heights)
                          : k.kind == TERRAIN_KIND_MATERIALS ? static_cast<const void*>(map->materials)
                                                             : static_cast<const void*>(map->lightmap);
    const std::vector<uint8_t> image = TerrainGrid_Image(k.kind, map->loadedWidth, map->loadedHeight, samples);
    if (image.empty()) {
        PC_Warning("Heightmap %d has no grids to write", map->id);
        return 0;
    }
    char path[RESOURCE_NAME_MAX];
    std::snprintf(path, sizeof(path), "%s/%s%03d.%s", folder, TERRAIN_FILE_STEM, map->id, k.extension);
    FileHandle* file = File_OpenReplacement(path);
    if (file == nullptr) {
        PC_Warning("Cannot write '%s'", path);
        return 0;
    }
    // A device's write answers non-zero when every byte went out.
    bool complete = File_Write(file, image.data(), image.size()) != 0;
    if (!File_CloseReplacement(file, path, complete)) {
        PC_Warning("Cannot write '%s'", path);
        return 0;
    }
    return 1;
}

/*
TerrainMap_ForgetLightmap: a map whose terrain holds no valid lightmaps has
none to save. Its grid is only the white stand-in the loader made (or light
computed for ground that "Generate" has since replaced), which the drawing
leaves out; a ".tlm" of it would come back as a valid lightmap and draw the
ground at twice its brightness. So none is written, and one an earlier save
left in the folder is removed, as it no longer lights this ground.
*/
static int TerrainMap_ForgetLightmap(const TerrainMap* map, const char* folder) {
    char path[RESOURCE_NAME_MAX];
    std::snprintf(path, sizeof(path), "%s/%s%03d.%s", folder, TERRAIN_FILE_STEM, map->id, kLightmap.extension);
    if (File_Exists(path) && !File_Delete(path)) {
        PC_Warning("Cannot remove '%s'", path);
        return 0;
    }
    return 1;
}

int TerrainMap_WriteFiles(const TerrainMap* map, const char* folder) {
    if (map->heights == nullptr || map->materials == nullptr || map->lightmap == nullptr || map->id < 0 ||
        map->id >= TERRAIN_FILE_ID_LIMIT) {
        PC_Warning("Heightmap %d has no grids to write", map->id);
        return 0;
    }
    int ok = 1;
    for (const GridKind* k : {&kHeights, &kMaterials}) {
        ok &= TerrainMap_WriteGrid(map, *k, folder);
    }
    // The lookup only reads the task links: the map itself is not changed.
    const Terrain* terrain = Terrain_FindAncestor(const_cast<QTask*>(&map->task));
    if (terrain != nullptr && terrain->lightmapsInvalid) {
        ok &= TerrainMap_ForgetLightmap(map, folder);
    } else {
        ok &= TerrainMap_WriteGrid(map, kLightmap, folder);
    }
    return ok;
}
