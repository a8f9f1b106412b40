// Static lightmaps of rigid objects: the ".olm" sets (one per level-of-detail
// mesh of a placed object), how their files are named, found, checked and
// loaded (white blank sets where no valid file exists), the texel read-back
// of the traces' light value, the LightmapInfo task type that loads, resets
// and counts the lightmaps of a part of the level, the hemicube record with
// its form-factor tables, and the light calculation's progress window.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/qtask.h"
#include "core/text.h"

struct Matrix33;
struct Mesh;
struct PtrArray;
struct RandomState;
struct Texture;
struct Vec3d;
struct VirModel;

// --- The ".olm" file ------------------------------------------------------------------------
// File format version 0.12 (bits 0x3DF5C28F) and the version of blank sets' meshes.
constexpr float LIGHTMAP_FILE_VERSION = 0.12f;
constexpr float LIGHTMAP_BLANK_MESH_VERSION = 0.16f;
constexpr size_t LIGHTMAP_HEADER_SIZE = 60;
constexpr size_t LIGHTMAP_ENTRY_SIZE = 52;
// Header offsets.
constexpr size_t LIGHTMAP_AT_VERSION = 0;
constexpr size_t LIGHTMAP_AT_MESH_VERSION = 4;
constexpr size_t LIGHTMAP_AT_DATE = 8;
constexpr size_t LIGHTMAP_AT_RESOURCE_FLAG = 36;  // run-time word: 0 after load
constexpr size_t LIGHTMAP_AT_LIVE = 40;           // run-time word: 1 after load and creation
constexpr size_t LIGHTMAP_AT_COUNT = 44;
constexpr size_t LIGHTMAP_AT_STATISTIC_A = 48;
constexpr size_t LIGHTMAP_AT_STATISTIC_B = 52;
constexpr size_t LIGHTMAP_AT_WORK = 56;           // run-time word: 0 after load
// Entry offsets (the first 48 bytes are run-time slots).
constexpr size_t LIGHTMAP_ENTRY_AT_WIDTH = 48;
constexpr size_t LIGHTMAP_ENTRY_AT_HEIGHT = 50;
// Lightmap textures: 32-bit colour with these request flags.
constexpr uint32_t LIGHTMAP_TEXTURE_FLAGS = 0x20000001u;
constexpr uint32_t LIGHTMAP_WHITE = 0xFFFFFFFFu;
// File names: "%04d_%04d_%1d.olm" or "%04d%c_%04d_%1d.olm"; 19 characters and the zero.
constexpr int LIGHTMAP_NAME_SIZE = 20;
// Levels of detail of a model: one item slot each.
constexpr int LIGHTMAP_SLOTS = 5;
// The item pool and the name table of a level.
constexpr int LIGHTMAP_ITEM_POOL_START = 10;
constexpr int LIGHTMAP_ITEM_POOL_STEP = 10;
constexpr uint32_t LIGHTMAP_NAME_BUCKETS = 256;
// The enumeration's item list.
constexpr int LIGHTMAP_LIST_START = 100;
constexpr int LIGHTMAP_LIST_STEP = 100;

// The header fields of a set (file offsets 0 to 59 without the run-time words).
struct LightmapHeader {
    float version;
    float meshVersion;
    DateTime date;
    int32_t count;
    int32_t statisticA;
    int32_t statisticB;
};

// One lightmap's texels as its set keeps them in memory: rows of `width`
// 32-bit colours 0xAARRGGBB (the ".olm" texel block, or white), no padding.
// The traces sample here, so that their light needs no device: a dedicated
// server reads the same light as a drawing client, and a sample costs no
// read-back from the device.
struct LightmapImage {
    int32_t width;
    int32_t height;
    const uint32_t* texels;
};

// What the mesh drawing and the traces read of a set: its textures (for the
// drawing) and its texel images (for the traces) by lightmap index. An
// object's level slot points to an item, whose first member is this view
// (count 0 until the item's set is loaded).
struct LightmapSet {
    int32_t count;
    Texture** textures;
    const LightmapImage* images;  // NULL: no texels in memory (every sample is 0)
};

// A loaded or blank set: the header and entries copied into a block of their
// own, exactly as read (blank: as built); the run-time words of the file
// layout are held here beside it, and so are the texels, which stay in
// memory with the set (in the textures too while graphics run).
struct LightmapBlock {
    uint8_t* bytes;           // 60 + 52 N bytes
    size_t size;
    LightmapHeader header;
    int32_t resourceOwned;    // the block is a resource node's data (never here: always copied)
    int32_t live;             // 1 after load and creation
    void* workBuffers;        // per-lightmap work buffers of a calculation; NULL
    int16_t* sizes;           // width, height per entry
    Texture* textureRecords;  // one per entry
    Texture** textures;       // their addresses, for the view
    uint32_t** texels;        // one buffer per entry: the file's texel block, or white; NULL when 0 x 0
    LightmapImage* images;    // per entry: its size and texels, for the view
};

// One distinct file name of the level: the set of one level-of-detail mesh.
struct LightmapItem {
    LightmapSet view;  // first: the slots are read as LightmapSet by the drawing and the traces
    LightmapBlock* set;  // NULL until loaded
    const Mesh* mesh;
    QTask* owner;
    const Matrix33* orientation;  // the owner's, or identity for spline segments (world space)
    const Vec3d* position;
    int32_t word;
    int32_t lodIndex;
    int32_t lodCount;
    int32_t fromFile;  // 1: loaded from a file; 0: blank
    char name[LIGHTMAP_NAME_SIZE];
};

// The record EnumerateLightmapVirModels passes down the tree.
struct LightmapEnumRecord {
    QTask* task;       // the LightmapInfo that runs it
    int32_t letter;    // 0: none; 1 to 26: 'a' to 'z'; -1 at the start
    int32_t levelId;   // of the nearest enclosing object that has one; -1: none
    int32_t count;     // running object count under that level id
    PtrArray* items;   // collected items
    float ambient[3];  // scene ambient; a building's indoor ambient inside its rooms
};

// The LightmapInfo task.
struct LightmapInfo {
    QTask task;
    int32_t resolution;          // "Hemicube resolution"
    float indoorAmbient[3];      // "Indoors ambient light"
    uint8_t update;              // "Update lightmaps"
    uint8_t updateAllAndSave;    // "Update all lightmaps and save"
    uint8_t calculate;           // "Calculate lightmaps"
    uint8_t calculateAllAndSave; // "Calculate all lightmaps and save"
    uint8_t propagate;           // "Propagate lightmap info"
    uint8_t showTexelNormals;    // "Show texel normals"
    int32_t texelsAllocated;     // "Texels allocated"
    char filename[16];           // "Filename"
    int32_t blankTexels;
    int32_t statisticA;
    int32_t statisticB;
};

extern uint16_t LightmapInfo_Type;
extern uint16_t EnumerateLightmapVirModels_Event;
extern uint16_t GetNumberOfFormFactors_Event;
extern uint16_t CalculateFormFactors_Event;
extern uint16_t EmitRadiosity_Event;

void LightmapInfo_Register();
void LightmapInfo_Unregister();
LightmapInfo* LightmapInfo_From(QTask* task);

// --- Level life ------------------------------------------------------------------------------
// At level load: the mission's lightmaps.res (fatal "Failed to load resource:
// '%s'" when it exists but cannot be loaded), the item pool and the name table.
void Lightmap_LoadLevel();
// At level unload: releases lightmaps.res, every item's set, the pool and the table.
void Lightmap_FreeLevel();

// Builds the items of one model of an object (one per lightmapped level of
// detail), stores them (or NULL) in `slots` and appends them to the record's list.
void Lightmap_CollectFileNames(void** slots, QTask* object, const VirModel* model, LightmapEnumRecord* record);
// Loads the item's set (force: replace it by a blank one); `number` -1 skips
// the numbered fallback "%s/%s_%05d.olm" of `baseName`.
LightmapItem* Lightmap_LoadFile(int force, LightmapItem* item, int32_t ignored, const char* baseName, int32_t number);
void Lightmap_Free(LightmapBlock* set);
// Texels of a set: the sum of width x height over its lightmaps (0 without a set).
int32_t Lightmap_CountTexels(const LightmapBlock* set);
// The item of a file name; NULL when no object produced it (or no level is loaded).
LightmapItem* Lightmap_FindItem(const char* name);
// The items of a LightmapInfo's scope, in collection order (a new list; the caller destroys it).
PtrArray* Lightmap_Enumerate(QTask* lightmapInfo);
// The statistic totals of the files loaded since the last call (A returned, B through the pointer).
int32_t Lightmap_TakeStatistics(int32_t* statisticB);

// The name of level `lod` (0-based) of an object: "%04d_%04d_%1d.olm" or,
// with a letter index 1 to 26, "%04d%c_%04d_%1d.olm".
void Lightmap_FormatName(char* out, size_t size, int32_t levelId, int32_t letter, int32_t count, int32_t lod);

// --- Checking a file -------------------------------------------------------------------------
// The file's header; 0 when it is shorter than the header.
int Lightmap_ReadHeader(const uint8_t* data, size_t size, LightmapHeader* out);
// Why a candidate is refused (LIGHTMAP_VALID when it is not).
enum LightmapCheck : int32_t {
    LIGHTMAP_VALID = 0,
    LIGHTMAP_SHORT,          // shorter than 60 + 52 N + the texel blocks
    LIGHTMAP_BAD_VERSION,    // not 0.12
    LIGHTMAP_BAD_MESH,       // mesh version differs
    LIGHTMAP_STALE,          // not strictly later than the mesh
    LIGHTMAP_BAD_COUNT,      // count differs from the mesh's
    LIGHTMAP_BAD_SIZE,       // a width or height of zero or less, or differing from the mesh's
};
// Checks a file against the mesh's version, date and lightmap count.
LightmapCheck Lightmap_Check(const uint8_t* data, size_t size, float meshVersion, const DateTime* meshDate,
                             int32_t count);
// The lightmap descriptor of a mesh: 1 when it is lightmapped with at least
// one lightmap; its version, date, count and sizes (up to `maximum` pairs).
int Lightmap_MeshInfo(const Mesh* mesh, float* version, DateTime* date, int32_t* count, int16_t* sizes,
                      int32_t maximum);
// Builds a set from checked file bytes or, with data NULL, a blank one
// (current local time, mesh version 0.16, white texels); the texels are kept
// with the set, and textures are allocated and downloaded from them when
// graphics run.
LightmapBlock* Lightmap_MakeSet(const uint8_t* data, size_t size, int32_t count, const int16_t* sizes);

// --- Texels ----------------------------------------------------------------------------------
// The texel of lightmap `index` of a slot's set (a LightmapSet) at (u, v), as
// red << 16 | green << 8 | blue, read from the set's texels in memory (the
// same with or without graphics); 0 without a set, that lightmap or texels.
uint32_t Lightmap_SampleTexel(void* lightmapSet, int32_t index, float u, float v);
// The texel of one lightmap image at (u, v); u and v are clamped into the image.
uint32_t Lightmap_SampleTexel(const LightmapImage* image, float u, float v);
// The 8-bit red, green, blue of a 16- or 32-bit texel by its format's layout
// (fatal "Lightmap format not supported" for other sizes).
uint32_t Lightmap_WidenTexel(uint32_t texel, int32_t format);

// --- The hemicube ----------------------------------------------------------------------------
struct LightHemicube {
    int32_t resolution;        // a
    int32_t half;              // a / 2
    uint32_t* topItems;        // a x a
    uint32_t* sideItems[4];    // a x a/2 each
    float* topDepth;           // a x a
    float* sideDepth[4];       // a x a/2 each
    float* topFactors;         // a x a delta form factors
    float* sideFactors;        // a x a/2 delta form factors (the same for all four sides)
    void* work[4];             // the calculation's own
    int32_t words[8];
};
LightHemicube* LightHemicube_Create(int32_t resolution);
void LightHemicube_Free(LightHemicube* hemicube);
// The side faces' orientations and the calculation's shared tables, made by LightmapInfo_Register.
void LightHemicube_InitTables();
void LightHemicube_FreeTables();
const Matrix33* LightHemicube_SideOrientation(int k);
const int32_t* LightHemicube_ClearBuffer();  // 65536 words of -1
RandomState* LightHemicube_Random();

// --- The light calculation's progress window ------------------------------------------------
struct LightProgress;
LightProgress* LightProgress_Create(int32_t x, int32_t y);
void LightProgress_Draw(LightProgress* window, float fraction, const char* title);
void LightProgress_Free(LightProgress* window);
// The window's text for a fraction done after `elapsedMs`.
void LightProgress_FormatText(char* out, size_t size, float fraction, uint64_t elapsedMs, const char* title);
