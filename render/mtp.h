// Model packages (".mtp") and the virtual-model table.
//
// A package names the textures, palettes, meshes, shadow volumes and
// animations that belong together and defines its named models (a mesh and
// a texture table for the mesh's texture slots). Above the packages, 600
// virtual-model slots each bind a name to up to five levels of detail found
// by name in the loaded packages; every load or free binds all slots again,
// so a slot's address is a handle that stays valid for the whole run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/list.h"
#include "core/resource.h"

struct Mesh;
struct ShadowVolumeMesh;
struct Texture;
struct Palette;
struct AnimRecord;

constexpr int32_t MTP_MAX_VIRMODELS = 600;
constexpr int32_t MTP_MAX_LEVELS = 5;
constexpr size_t MTP_NAME_SIZE = 16;         // 15 characters and a NUL
constexpr size_t MTP_PREFIX_SIZE = 128;
constexpr int32_t MTP_COMMON_INDEX = 0x2000;  // indices from here on name the common package
constexpr int32_t MTP_MAX_BONE_LISTS = 50;

// One named model of a package.
struct MTPModel {
    ListNode node;
    const char* name;       // in the package's VNAM chunk
    Mesh* mesh;             // NULL when the mesh index names no mesh
    int32_t slotCount;
    Texture** textures;     // one per texture slot; NULL where the slot has no texture
    Palette** palettes;     // kept beside them for palettes
};

// One loaded package.
struct MTPFile {
    ListNode node;
    const uint8_t* data;     // the package image (a resource, or the record's own)
    size_t dataSize;
    const void* modelArchive;  // the models archive resource
    ListHeader meshes;       // Mesh, MODS order
    ListHeader shadowVolumes;  // ShadowVolumeMesh, SVOL order
    ListHeader models;       // MTPModel, VNAM order
    AnimRecord** animations;       // BANM order, animCount entries (NULL entries allowed)
    const char** animNames;  // their names, in the BANM chunk
    int32_t animCount;
    Texture* textures;       // textureCount records (MTP_GetTexture)
    Palette* texturePalettes;  // one palette record per texture
    Palette* palettes;       // paletteCount records
    const char* firstTextureName;  // the TEXF names, packed (textureCount of them)
    const char* firstPaletteName;  // the PALF names, packed (paletteCount of them)
    int32_t textureCount;
    int32_t paletteCount;
    int32_t inMemory;        // 1: data belongs to the record
    char name[64];
    char path[RESOURCE_NAME_MAX];  // prefix + name + ".mtp": what makes two loads the same package
    size_t modelArchiveSize;
    int32_t users;           // MTP_Load calls of this path not yet matched by MTP_Free
};

// The per-bone vertex list of a skinned level-0 model: `count` vertex
// numbers, in group order. The lists hold as many vertices as the mesh puts
// on a bone.
struct VirModelBoneList {
    int32_t count;
    const int32_t* vertices;  // into the slot's boneVertices
};

// One virtual-model slot.
struct VirModel {
    MTPModel* levels[MTP_MAX_LEVELS];
    char name[MTP_NAME_SIZE];
    int32_t explicitDistances;
    float lodDistances[MTP_MAX_LEVELS];
    int16_t levelCount;
    // Allocated only while level 0 is a skinned mesh (50 lists over one
    // block of vertex numbers); NULL otherwise.
    VirModelBoneList* boneLists;
    int32_t* boneVertices;
};

// A magic vertex of a model: a point in model units and the bone it moves with.
struct VirModelMagicVertex {
    float x, y, z;
    int32_t bone;
};
// The index-th magic vertex of the model's first level; false (and `out`
// untouched) when there is no model, no first level or no such vertex.
bool VirModel_GetMagicVertex(const VirModel* model, int32_t index, VirModelMagicVertex* out);

void MTP_Init();
void MTP_Quit();
MTPFile* MTP_Load(const char* name);
void MTP_Free(MTPFile* package);
// The mission's model package: loaded from the level's folder, freed with it.
void Level_LoadMissionModels(const char* folder);
void Level_FreeMissionModels();
void Level_SetMissionModels(MTPFile* package);
MTPFile* Level_GetMissionModels();
VirModel* MTP_GetVirModel(const char* name);
VirModel* MTP_NewVirModel(const char* name);
// The slot named so, bound to levels or not; NULL when no slot has the name.
VirModel* MTP_FindVirModel(const char* name);
MTPModel* MTP_FindModel(const char* name);
ShadowVolumeMesh* MTP_FindShadowVolume(const char* name);
void MTP_SetupLOD(VirModel* model);
void MTP_SetPathPrefix(const char* prefix);
const char* MTP_GetPathPrefix();

// The slot table, the slot count and the start-up count.
VirModel* MTP_GetVirModels();
int32_t MTP_GetVirModelCount();
void MTP_SetVirModelCount(int32_t count);
int32_t MTP_GetStartupCount();
// The slot count at the end of start-up becomes the count each level starts from.
void VirModel_SetStartupCount();
// Back to the start-up count: slots made during a level are reused by the next.
void VirModel_ResetToStartupCount();

// The package list and its n-th package (NULL past the end).
ListHeader* MTP_GetPackageList();
MTPFile* MTP_GetPackage(int32_t index);
// Texture record i of a package (NULL when out of range or without textures).
Texture* MTP_GetTexture(const MTPFile* package, int32_t index);
// The animation list of a package.
int32_t MTP_GetAnimCount(const MTPFile* package);

// The model methods' ids (-1 before MTP_Init).
int32_t MTP_GetInitModelsMethod();
int32_t MTP_GetDeinitModelsMethod();
int32_t MTP_GetLoadModelMethod();
int32_t MTP_GetUnloadModelMethod();

// Parses a package image (used by MTP_Load; the image is the package's).
void MTP_Parse(const char* name, MTPFile* package, int withTextures);
