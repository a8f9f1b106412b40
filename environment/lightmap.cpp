// Static lightmaps of rigid objects: ".olm" files, blank sets, the level's
// items by file name, the texel read-back and the hemicube record. The
// LightmapInfo task type is in lightmapinfo.cpp.
#include "environment/lightmap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/byteorder.h"
#include "core/file.h"
#include "core/hash.h"
#include "core/indexedpool.h"
#include "core/mathlib.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/ptrarray.h"
#include "core/qtask.h"
#include "core/random.h"
#include "core/resource.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "render/direct3d.h"
#include "render/mesh.h"
#include "render/mtp.h"
#include "render/texture.h"
#include "world/modelobj.h"
#include "world/qobj.h"
#include "world/splinesegment.h"

namespace {

IndexedPool* lightmap_pool;    // LightmapItem records of the level
HashTable* lightmap_names;     // item by file name
bool lightmap_archiveLoaded;   // lightmaps.res was loaded by Lightmap_LoadLevel
char lightmap_archive[RESOURCE_NAME_MAX];
int32_t lightmap_statisticA, lightmap_statisticB;  // sums over the files loaded
Matrix33 lightmap_identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};

// The stats category of lightmap textures (Part of the texture module's statistics).
constexpr int32_t LIGHTMAP_STATS_CATEGORY = 1;

}  // namespace

// ---------------------------------------------------------------------------
// Names

void Lightmap_FormatName(char* out, size_t size, int32_t levelId, int32_t letter, int32_t count, int32_t lod) {
    static const char letters[] = "!abcdefghijklmnopqrstuvwxyz";
    if (letter > 0 && letter <= 26) {
        std::snprintf(out, size, "%04d%c_%04d_%1d.olm", levelId, letters[letter], count, lod + 1);
    } else {
        std::snprintf(out, size, "%04d_%04d_%1d.olm", levelId, count, lod + 1);
    }
}

// ---------------------------------------------------------------------------
// Checking

int Lightmap_ReadHeader(const uint8_t* data, size_t size, LightmapHeader* out) {
    if (data == nullptr || size < LIGHTMAP_HEADER_SIZE) {
        return 0;
    }
    out->version = Byte_ReadF32LE(data + LIGHTMAP_AT_VERSION);
    out->meshVersion = Byte_ReadF32LE(data + LIGHTMAP_AT_MESH_VERSION);
    int32_t* d = &out->date.year;
    for (int i = 0; i < 7; i++) {
        d[i] = static_cast<int32_t>(Byte_ReadU32LE(data + LIGHTMAP_AT_DATE + 4 * i));
    }
    out->count = static_cast<int32_t>(Byte_ReadU32LE(data + LIGHTMAP_AT_COUNT));
    out->statisticA = static_cast<int32_t>(Byte_ReadU32LE(data + LIGHTMAP_AT_STATISTIC_A));
    out->statisticB = static_cast<int32_t>(Byte_ReadU32LE(data + LIGHTMAP_AT_STATISTIC_B));
    return 1;
}

/*
Lightmap_Check: a candidate file is used only when it is the current format,
made for this mesh's version, calculated after the mesh was (dates compared
as text; equal is stale), holds the mesh's number of lightmaps, and holds
every byte its entries promise: the loader never reads past the file.
*/
LightmapCheck Lightmap_Check(const uint8_t* data, size_t size, float meshVersion, const DateTime* meshDate,
                             int32_t count) {
    LightmapHeader h;
    if (!Lightmap_ReadHeader(data, size, &h)) {
        return LIGHTMAP_SHORT;
    }
    if (h.version != LIGHTMAP_FILE_VERSION) {
        return LIGHTMAP_BAD_VERSION;
    }
    if (h.meshVersion != meshVersion) {
        return LIGHTMAP_BAD_MESH;
    }
    if (Date_Compare(meshDate, &h.date) != 1) {
        return LIGHTMAP_STALE;
    }
    if (h.count != count || count < 0) {
        return LIGHTMAP_BAD_COUNT;
    }
    uint64_t need = LIGHTMAP_HEADER_SIZE + uint64_t(LIGHTMAP_ENTRY_SIZE) * uint64_t(count);
    if (size < need) {
        return LIGHTMAP_SHORT;
    }
    for (int32_t i = 0; i < count; i++) {
        const uint8_t* e = data + LIGHTMAP_HEADER_SIZE + LIGHTMAP_ENTRY_SIZE * size_t(i);
        int16_t w = static_cast<int16_t>(Byte_ReadU16LE(e + LIGHTMAP_ENTRY_AT_WIDTH));
        int16_t hgt = static_cast<int16_t>(Byte_ReadU16LE(e + LIGHTMAP_ENTRY_AT_HEIGHT));
        if (w <= 0 || hgt <= 0) {
            return LIGHTMAP_BAD_SIZE;
        }
        need += 4ull * uint64_t(w) * uint64_t(hgt);
    }
    return size < need ? LIGHTMAP_SHORT : LIGHTMAP_VALID;
}

int Lightmap_MeshInfo(const Mesh* mesh, float* version, DateTime* date, int32_t* count, int16_t* sizes,
                      int32_t maximum) {
    *count = 0;
    if (mesh == nullptr || mesh->header.kind != MESH_KIND_LIGHTMAPPED || mesh->headerData == nullptr) {
        return 0;
    }
    *version = mesh->header.version;
    // The MESH chunk's date: seven words after the version.
    int32_t* d = &date->year;
    for (int i = 0; i < 7; i++) {
        d[i] = static_cast<int32_t>(Byte_ReadU32LE(mesh->headerData + 4 + 4 * i));
    }
    const MeshChunk ltmp = Mesh_FindChunk(mesh->container, MESHCHUNK_LTMP);
    if (ltmp.data == nullptr) {
        return 0;
    }
    *count = static_cast<int32_t>(ltmp.length / MESH_LIGHTMAP_SIZE);
    for (int32_t i = 0; i < *count && i < maximum; i++) {
        sizes[2 * i] = static_cast<int16_t>(Byte_ReadU16LE(ltmp.data + MESH_LIGHTMAP_SIZE * size_t(i)));
        sizes[2 * i + 1] = static_cast<int16_t>(Byte_ReadU16LE(ltmp.data + MESH_LIGHTMAP_SIZE * size_t(i) + 2));
    }
    return *count > 0;
}

// ---------------------------------------------------------------------------
// Sets

static void Lightmap_WriteDate(uint8_t* at, const DateTime* d) {
    const int32_t* w = &d->year;
    for (int i = 0; i < 7; i++) {
        Byte_WriteU32LE(at + 4 * i, static_cast<uint32_t>(w[i]));
    }
}

/*
Lightmap_MakeSet: the header and entries are copied into a block of their
own (a blank set's are built: version 0.12, mesh version 0.16, now, the
mesh's sizes, statistics 0). Each lightmap's texels are copied into a buffer
of the set's own (the file's texel block, or white), which the traces sample
with or without graphics, and become a 32-bit texture from there.
*/
LightmapBlock* Lightmap_MakeSet(const uint8_t* data, size_t size, int32_t count, const int16_t* sizes) {
    if (count < 0) {
        count = 0;
    }
    LightmapBlock* set = static_cast<LightmapBlock*>(Mem_Alloc(8, sizeof(LightmapBlock)));
    std::memset(set, 0, sizeof(*set));
    set->size = LIGHTMAP_HEADER_SIZE + LIGHTMAP_ENTRY_SIZE * size_t(count);
    set->bytes = static_cast<uint8_t*>(Mem_Alloc(8, set->size));
    if (data != nullptr) {
        std::memcpy(set->bytes, data, set->size);
    } else {
        std::memset(set->bytes, 0, set->size);
        Byte_WriteF32LE(set->bytes + LIGHTMAP_AT_VERSION, LIGHTMAP_FILE_VERSION);
        Byte_WriteF32LE(set->bytes + LIGHTMAP_AT_MESH_VERSION, LIGHTMAP_BLANK_MESH_VERSION);
        DateTime now;
        Date_Now(&now);
        Lightmap_WriteDate(set->bytes + LIGHTMAP_AT_DATE, &now);
        Byte_WriteU32LE(set->bytes + LIGHTMAP_AT_LIVE, 1);
        Byte_WriteU32LE(set->bytes + LIGHTMAP_AT_COUNT, static_cast<uint32_t>(count));
        for (int32_t i = 0; i < count; i++) {
            uint8_t* e = set->bytes + LIGHTMAP_HEADER_SIZE + LIGHTMAP_ENTRY_SIZE * size_t(i);
            Byte_WriteU16LE(e + LIGHTMAP_ENTRY_AT_WIDTH, static_cast<uint16_t>(sizes[2 * i]));
            Byte_WriteU16LE(e + LIGHTMAP_ENTRY_AT_HEIGHT, static_cast<uint16_t>(sizes[2 * i + 1]));
        }
    }
    Lightmap_ReadHeader(set->bytes, set->size, &set->header);
    set->header.count = count;
    set->resourceOwned = 0;
    set->live = 1;
    set->workBuffers = nullptr;
    const size_t n = size_t(count > 0 ? count : 1);
    set->sizes = static_cast<int16_t*>(Mem_Alloc(4, 4 * n));
    set->textureRecords = static_cast<Texture*>(Mem_Alloc(8, sizeof(Texture) * n));
    std::memset(set->textureRecords, 0, sizeof(Texture) * n);
    set->textures = static_cast<Texture**>(Mem_Alloc(8, sizeof(Texture*) * n));
    set->texels = static_cast<uint32_t**>(Mem_Alloc(8, sizeof(uint32_t*) * n));
    set->images = static_cast<LightmapImage*>(Mem_Alloc(8, sizeof(LightmapImage) * n));
    const uint8_t* texels = data != nullptr ? data + set->size : nullptr;
    const int32_t category = Texture_GetStatsCategory();
    Texture_SetStatsCategory(LIGHTMAP_STATS_CATEGORY);
    for (int32_t i = 0; i < count; i++) {
        const uint8_t* e = set->bytes + LIGHTMAP_HEADER_SIZE + LIGHTMAP_ENTRY_SIZE * size_t(i);
        const int32_t w = static_cast<int16_t>(Byte_ReadU16LE(e + LIGHTMAP_ENTRY_AT_WIDTH));
        const int32_t h = static_cast<int16_t>(Byte_ReadU16LE(e + LIGHTMAP_ENTRY_AT_HEIGHT));
        set->sizes[2 * i] = static_cast<int16_t>(w);
        set->sizes[2 * i + 1] = static_cast<int16_t>(h);
        set->textures[i] = &set->textureRecords[i];
        set->texels[i] = nullptr;
        set->images[i] = LightmapImage{0, 0, nullptr};
        const size_t texelCount = w > 0 && h > 0 ? size_t(w) * size_t(h) : 0;
        if (texelCount == 0) {
            continue;
        }
        uint32_t* own = static_cast<uint32_t*>(Mem_Alloc(8, 4 * texelCount));
        if (texels != nullptr) {
            // The file's colours are little-endian words, whatever the host's order.
            for (size_t k = 0; k < texelCount; k++) {
                own[k] = Byte_ReadU32LE(texels + 4 * k);
            }
            texels += 4 * texelCount;
        } else {
            std::fill_n(own, texelCount, LIGHTMAP_WHITE);
        }
        set->texels[i] = own;
        set->images[i] = LightmapImage{w, h, own};
        Texture_Create(&set->textureRecords[i], nullptr, uint32_t(w) * 4, uint32_t(w), uint32_t(h), TEXFMT_A8R8G8B8,
                       0, LIGHTMAP_TEXTURE_FLAGS, own);
    }
    Texture_SetStatsCategory(category);
    (void)size;
    return set;
}

void Lightmap_Free(LightmapBlock* set) {
    if (set == nullptr) {
        return;
    }
    Mem_Free(set->workBuffers);
    set->workBuffers = nullptr;
    const int32_t category = Texture_GetStatsCategory();
    Texture_SetStatsCategory(LIGHTMAP_STATS_CATEGORY);
    for (int32_t i = 0; i < set->header.count; i++) {
        if (set->textureRecords[i].modeData != nullptr || set->textureRecords[i].deviceTexture != nullptr) {
            Texture_DeAlloc(&set->textureRecords[i]);
        }
        std::memset(&set->textureRecords[i], 0, sizeof(Texture));
        Mem_Free(set->texels[i]);
    }
    Texture_SetStatsCategory(category);
    Mem_Free(set->texels);
    Mem_Free(set->images);
    Mem_Free(set->textures);
    Mem_Free(set->textureRecords);
    Mem_Free(set->sizes);
    Mem_Free(set->bytes);
    Mem_Free(set);
}

int32_t Lightmap_CountTexels(const LightmapBlock* set) {
    int32_t total = 0;
    for (int32_t i = 0; set != nullptr && i < set->header.count; i++) {
        total += int32_t(set->sizes[2 * i]) * int32_t(set->sizes[2 * i + 1]);
    }
    return total;
}

// ---------------------------------------------------------------------------
// Items of the level

static void Lightmap_EnsureLevel() {
    if (lightmap_pool == nullptr) {
        lightmap_pool = IndexedPool_Create(LIGHTMAP_ITEM_POOL_STEP, sizeof(LightmapItem), 8, LIGHTMAP_ITEM_POOL_START, 0);
    }
    if (lightmap_names == nullptr) {
        lightmap_names = HashTable_CreateString(0, LIGHTMAP_NAME_BUCKETS, 1);
    }
}

/*
Lightmap_LoadLevel: the mission's lightmap archive first (members found by
name later), then the level's item pool and name table.
*/
void Lightmap_LoadLevel() {
    std::snprintf(lightmap_archive, sizeof(lightmap_archive), "MISSION:%s/%s", "lightmaps", "lightmaps.res");
    ResourceNode* node = nullptr;
    const bool known = Resource_Find(lightmap_archive, &node) != 0;
    lightmap_archiveLoaded = false;
    if (known) {
        node->used = 1;
        lightmap_archiveLoaded = true;
    } else if (File_Exists(lightmap_archive)) {
        Game_PollNetworkWhileLoading("Resource_Load...");
        size_t size = 0;
        void* data = File_Load(lightmap_archive, &size);
        // Only an archive is a lightmap archive: a file that is none cannot be loaded as one.
        if (data == nullptr || Resource_ParseFile(data, size, lightmap_archive) == nullptr ||
            !Resource_Find(lightmap_archive, &node) || node->kind != RESOURCE_ARCHIVE) {
            if (data != nullptr && Resource_Find(lightmap_archive, &node)) {
                Resource_FreeNode(node);
            }
            PC_Fatal("Failed to load resource: '%s'", lightmap_archive);
            return;
        }
        lightmap_archiveLoaded = true;
    }
    Lightmap_EnsureLevel();
}

static void Lightmap_FreeItem(void* element, void*) {
    LightmapItem* item = static_cast<LightmapItem*>(element);
    Lightmap_Free(item->set);
    item->set = nullptr;
    item->view = LightmapSet{0, nullptr, nullptr};
}

void Lightmap_FreeLevel() {
    if (lightmap_archiveLoaded) {
        Resource_Free(lightmap_archive);
        lightmap_archiveLoaded = false;
    }
    // The table first: its keys are the items' names.
    if (lightmap_names != nullptr) {
        HashTable_Destroy(lightmap_names);
        lightmap_names = nullptr;
    }
    if (lightmap_pool != nullptr) {
        IndexedPool_ForEach(lightmap_pool, Lightmap_FreeItem, nullptr);
        IndexedPool_Destroy(lightmap_pool);
        lightmap_pool = nullptr;
    }
}

LightmapItem* Lightmap_FindItem(const char* name) {
    if (lightmap_names == nullptr || name == nullptr || name[0] == '\0') {
        return nullptr;
    }
    return static_cast<LightmapItem*>(HashTable_Lookup(lightmap_names, name));
}

/*
Lightmap_CollectFileNames: one item per lightmapped level of detail, shared
by every object that produces the same name. Objects with no level id above
them (level id -1) have no file name: each gets an item of its own, outside
the name table, which is given a white set and never looked up in files.
*/
void Lightmap_CollectFileNames(void** slots, QTask* object, const VirModel* model, LightmapEnumRecord* record) {
    Lightmap_EnsureLevel();
    const int32_t lodCount = model != nullptr ? model->levelCount : 0;
    for (int32_t k = 0; k < LIGHTMAP_SLOTS; k++) {
        if (k >= lodCount) {
            slots[k] = nullptr;
            continue;
        }
        const Mesh* mesh = model->levels[k] != nullptr ? model->levels[k]->mesh : nullptr;
        char name[LIGHTMAP_NAME_SIZE] = "";
        if (record->levelId >= 0) {
            // Level ids and counts above 9999 would not fit the name: such names are cut.
            char full[64];
            Lightmap_FormatName(full, sizeof(full), record->levelId, record->letter, record->count, k);
            std::memcpy(name, full, sizeof(name) - 1);
        }
        LightmapItem* item = Lightmap_FindItem(name);
        float version;
        DateTime date;
        int32_t count;
        if (item == nullptr && Lightmap_MeshInfo(mesh, &version, &date, &count, nullptr, 0)) {
            item = static_cast<LightmapItem*>(IndexedPool_Alloc(lightmap_pool));
            std::memset(item, 0, sizeof(*item));
            item->lodIndex = k;
            item->lodCount = lodCount;
            item->mesh = mesh;
            std::memcpy(item->name, name, sizeof(item->name));
            if (name[0] != '\0') {
                HashTable_Insert(lightmap_names, item->name, item);
            }
        }
        slots[k] = item;
        if (item != nullptr) {
            const bool segment = SplineObjSegment_Type != QTASK_TYPE_UNDEFINED &&
                                 TaskType_IsA(object->type, SplineObjSegment_Type);
            QObj* owner = reinterpret_cast<QObj*>(object);
            item->orientation = segment ? &lightmap_identity : &reinterpret_cast<ModelObj*>(object)->orientation;
            item->position = &owner->position;
            item->owner = object;
            item->word = owner->words[0];
            PtrArray_Add(record->items, item);
        }
    }
}

static bool Lightmap_TryFile(LightmapItem* item, const char* path, float version, const DateTime* date,
                             int32_t count) {
    if (!Resource_Find(path, nullptr) && !File_Exists(path)) {
        return false;
    }
    size_t size = 0;
    const uint8_t* data = static_cast<const uint8_t*>(Resource_Load(path, &size));
    if (Lightmap_Check(data, size, version, date, count) != LIGHTMAP_VALID) {
        Texture_ReleaseResource(path);
        return false;
    }
    LightmapBlock* set = Lightmap_MakeSet(data, size, count, nullptr);
    Texture_ReleaseResource(path);
    lightmap_statisticA += set->header.statisticA;
    lightmap_statisticB += set->header.statisticB;
    item->set = set;
    item->fromFile = 1;
    return true;
}

/*
Lightmap_LoadFile: an item keeps its set until forced; otherwise the first
valid candidate of the level's lightmap folder, the mission's folder and the
numbered fallback is loaded, else a white set is made.
*/
LightmapItem* Lightmap_LoadFile(int force, LightmapItem* item, int32_t, const char* baseName, int32_t number) {
    if (item == nullptr) {
        return nullptr;
    }
    if (force && item->set != nullptr) {
        Lightmap_Free(item->set);
        item->set = nullptr;
        item->view = LightmapSet{0, nullptr, nullptr};
    }
    if (!force && item->set != nullptr) {
        return item;
    }
    float version = 0;
    DateTime date{};
    int32_t count = 0;
    Lightmap_MeshInfo(item->mesh, &version, &date, &count, nullptr, 0);
    std::vector<int16_t> sizes(2 * size_t(count > 0 ? count : 1));
    Lightmap_MeshInfo(item->mesh, &version, &date, &count, sizes.data(), count);
    if (!force && item->name[0] != '\0') {
        char folder[64];
        std::snprintf(folder, sizeof(folder), "LOCAL:%s", "lightmaps");
        char path[RESOURCE_NAME_MAX];
        std::snprintf(path, sizeof(path), "%s/%s", folder, item->name);
        bool found = Lightmap_TryFile(item, path, version, &date, count);
        if (!found) {
            const int mission = Game_GetMissionID();
            std::snprintf(path, sizeof(path), "LOCAL:missions/location%d/level%d/lightmaps/%s", mission / 10,
                          mission % 10, item->name);
            found = Lightmap_TryFile(item, path, version, &date, count);
        }
        if (!found && number != -1 && baseName != nullptr) {
            std::snprintf(path, sizeof(path), "%s/%s_%05d.olm", folder, baseName, number);
            Lightmap_TryFile(item, path, version, &date, count);
        }
    }
    if (item->set == nullptr) {
        item->set = Lightmap_MakeSet(nullptr, 0, count, sizes.data());
        item->fromFile = 0;
    }
    item->view = LightmapSet{item->set->header.count, item->set->textures, item->set->images};
    return item;
}

int32_t Lightmap_TakeStatistics(int32_t* statisticB) {
    const int32_t a = lightmap_statisticA;
    *statisticB = lightmap_statisticB;
    lightmap_statisticA = lightmap_statisticB = 0;
    return a;
}

// ---------------------------------------------------------------------------
// Texels

uint32_t Lightmap_WidenTexel(uint32_t texel, int32_t format) {
    const int bits = Direct3D_FormatBits(format);
    if (bits != 16 && bits != 32) {
        PC_Fatal("Lightmap format not supported");
    }
    Direct3DFormatLayout layout;
    Direct3D_FormatLayout(format, &layout);
    const int32_t shifts[3] = {layout.redShift, layout.greenShift, layout.blueShift};
    const int32_t widths[3] = {layout.redBits, layout.greenBits, layout.blueBits};
    uint32_t out = 0;
    for (int c = 0; c < 3; c++) {
        const int32_t n = widths[c];
        uint32_t v = n > 0 ? (texel >> shifts[c]) & ((n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u)) : 0;
        v = n <= 8 ? v << (8 - n) : v >> (n - 8);
        out = (out << 8) | (v & 0xFF);
    }
    return out;
}

/*
Lightmap_SampleTexel: the texel under (u, v), x = (int)(width x u) and
y = (int)(height x v) of the lightmap's own size (the device texture's size
times its scale, as the drawing maps it), read from the texels the set keeps
in memory. Never from the device: a read-back of the whole texture per
sample is far too slow for the traces (sight and ground traces sample
thousands of times a step), and a dedicated server has no device at all.
The texels are the file's 32-bit colours, so red, green and blue are its
low three bytes. Coordinates are clamped into the image, so that u or v at
or past 1 (or below 0) reads the edge texel and never outside it.
*/
uint32_t Lightmap_SampleTexel(const LightmapImage* image, float u, float v) {
    if (image == nullptr || image->texels == nullptr || image->width <= 0 || image->height <= 0) {
        return 0;
    }
    const float fx = float(image->width) * u;
    const float fy = float(image->height) * v;
    const int32_t maxX = image->width - 1, maxY = image->height - 1;
    const int32_t x = !(fx > 0.0f) ? 0 : fx >= float(maxX) ? maxX : int32_t(fx);
    const int32_t y = !(fy > 0.0f) ? 0 : fy >= float(maxY) ? maxY : int32_t(fy);
    return image->texels[size_t(y) * size_t(image->width) + size_t(x)] & 0x00FFFFFFu;
}

uint32_t Lightmap_SampleTexel(void* lightmapSet, int32_t index, float u, float v) {
    const LightmapSet* set = static_cast<const LightmapSet*>(lightmapSet);
    if (set == nullptr || set->images == nullptr || index < 0 || index >= set->count) {
        return 0;
    }
    return Lightmap_SampleTexel(&set->images[index], u, v);
}

// ---------------------------------------------------------------------------
// The hemicube

namespace {
Matrix33 lightmap_sideOrientations[4];
int32_t* lightmap_clearBuffer;
RandomState lightmap_random;
}  // namespace

/*
LightHemicube_Create: the buffers of one hemicube and its delta form
factors: the share of a unit hemisphere's light that each cell of the top
face and of a side face (the same for all four) stands for.
*/
LightHemicube* LightHemicube_Create(int32_t a) {
    if (a < 2) {
        a = 2;
    }
    LightHemicube* cube = static_cast<LightHemicube*>(Mem_Alloc(8, sizeof(LightHemicube)));
    std::memset(cube, 0, sizeof(*cube));
    cube->resolution = a;
    cube->half = a / 2;
    const size_t top = size_t(a) * size_t(a), side = size_t(a) * size_t(cube->half);
    cube->topItems = static_cast<uint32_t*>(Mem_Alloc(8, 4 * top));
    cube->topDepth = static_cast<float*>(Mem_Alloc(8, 4 * top));
    cube->topFactors = static_cast<float*>(Mem_Alloc(8, 4 * top));
    cube->sideFactors = static_cast<float*>(Mem_Alloc(8, 4 * side));
    for (int k = 0; k < 4; k++) {
        cube->sideItems[k] = static_cast<uint32_t*>(Mem_Alloc(8, 4 * side));
        cube->sideDepth[k] = static_cast<float*>(Mem_Alloc(8, 4 * side));
        std::memset(cube->sideItems[k], 0, 4 * side);
        std::memset(cube->sideDepth[k], 0, 4 * side);
    }
    std::memset(cube->topItems, 0, 4 * top);
    std::memset(cube->topDepth, 0, 4 * top);
    const float pi = 3.1415927f;
    const float h = float(a) * 0.5f;
    const float dA = (2.0f / float(a)) * (2.0f / float(a));
    for (int32_t i = 0; i < a; i++) {
        for (int32_t j = 0; j < a; j++) {
            const float x = (float(j) - h + 0.5f) / h, y = (float(i) - h + 0.5f) / h;
            const float r = x * x + y * y + 1.0f;
            cube->topFactors[size_t(i) * size_t(a) + size_t(j)] = dA / (pi * r * r);
        }
    }
    for (int32_t i = 0; i < cube->half; i++) {
        for (int32_t j = 0; j < a; j++) {
            const float z = (float(i) - h + 0.5f) / h, x = (float(j) - h + 0.5f) / h;
            const float r = x * x + z * z + 1.0f;
            cube->sideFactors[size_t(i) * size_t(a) + size_t(j)] = dA * std::fabs(z) / (pi * r * r);
        }
    }
    return cube;
}

void LightHemicube_Free(LightHemicube* cube) {
    if (cube == nullptr) {
        return;
    }
    for (int k = 0; k < 4; k++) {
        Mem_Free(cube->sideItems[k]);
        Mem_Free(cube->sideDepth[k]);
    }
    Mem_Free(cube->topItems);
    Mem_Free(cube->topDepth);
    Mem_Free(cube->topFactors);
    Mem_Free(cube->sideFactors);
    Mem_Free(cube);
}

void LightHemicube_InitTables() {
    if (lightmap_clearBuffer == nullptr) {
        lightmap_clearBuffer = static_cast<int32_t*>(Mem_Alloc(8, 4 * 65536));
    }
    std::memset(lightmap_clearBuffer, 0xFF, 4 * 65536);
    const Matrix33 start = {{1, 0, 0, 0, 0, -1, 0, 1, 0}, 0};
    const float quarter = static_cast<float>(MATH_PI / 2.0);
    for (int k = 0; k < 4; k++) {
        Matrix_RotateByAngles(start, &lightmap_sideOrientations[k], 0.0f, 0.0f, float(k) * quarter);
    }
    Random_Seed(&lightmap_random);
}

void LightHemicube_FreeTables() {
    Mem_Free(lightmap_clearBuffer);
    lightmap_clearBuffer = nullptr;
}

const Matrix33* LightHemicube_SideOrientation(int k) { return &lightmap_sideOrientations[k & 3]; }
const int32_t* LightHemicube_ClearBuffer() { return lightmap_clearBuffer; }
RandomState* LightHemicube_Random() { return &lightmap_random; }
