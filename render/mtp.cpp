// Model packages and virtual models: loading and freeing packages, binding
// the 600 virtual-model slots by name. The package image is read in
// render/mtpfile.cpp.
#include "render/mtp.h"
#include "render/palette.h"
#include "render/texture.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <initializer_list>

#include "core/app.h"
#include "core/byteorder.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/resource.h"
#include "game/game.h"
#include "render/anim.h"
#include "render/mesh.h"
#include "render/renderobjects.h"
#include "render/rendermode.h"

static VirModel mtp_virModels[MTP_MAX_VIRMODELS];
static int32_t mtp_virModelCount;
static int32_t mtp_startupCount;
static ListHeader mtp_packages;
static char mtp_prefix[MTP_PREFIX_SIZE];
static int32_t mtp_initModels = -1;
static int32_t mtp_deinitModels = -1;
static int32_t mtp_loadModel = -1;
static int32_t mtp_unloadModel = -1;

int32_t MTP_GetInitModelsMethod() { return mtp_initModels; }
int32_t MTP_GetDeinitModelsMethod() { return mtp_deinitModels; }
int32_t MTP_GetLoadModelMethod() { return mtp_loadModel; }
int32_t MTP_GetUnloadModelMethod() { return mtp_unloadModel; }

VirModel* MTP_GetVirModels() { return mtp_virModels; }

bool VirModel_GetMagicVertex(const VirModel* model, int32_t index, VirModelMagicVertex* out) {
    if (model == nullptr || model->levelCount < 1 || model->levels[0] == nullptr || model->levels[0]->mesh == nullptr) {
        return false;
    }
    const Mesh* mesh = model->levels[0]->mesh;
    if (index < 0 || index >= mesh->header.magicVertexCount || mesh->slots.magicVertices == nullptr) {
        return false;
    }
    const uint8_t* entry = mesh->slots.magicVertices + static_cast<size_t>(index) * MESH_MAGIC_VERTEX_SIZE;
    out->x = Byte_ReadF32LE(entry);
    out->y = Byte_ReadF32LE(entry + 4);
    out->z = Byte_ReadF32LE(entry + 8);
    out->bone = static_cast<int32_t>(Byte_ReadU32LE(entry + 12));
    return true;
}
int32_t MTP_GetVirModelCount() { return mtp_virModelCount; }
void MTP_SetVirModelCount(int32_t count) {
    mtp_virModelCount = count < 0 ? 0 : (count > MTP_MAX_VIRMODELS ? MTP_MAX_VIRMODELS : count);
}
int32_t MTP_GetStartupCount() { return mtp_startupCount; }
void VirModel_SetStartupCount() { mtp_startupCount = mtp_virModelCount; }
void VirModel_ResetToStartupCount() { mtp_virModelCount = mtp_startupCount; }

ListHeader* MTP_GetPackageList() { return &mtp_packages; }

MTPFile* MTP_GetPackage(int32_t index) {
    int32_t i = 0;
    LIST_FOREACH(link, &mtp_packages) {
        if (i++ == index) {
            return reinterpret_cast<MTPFile*>(link);
        }
    }
    return nullptr;
}

Texture* MTP_GetTexture(const MTPFile* package, int32_t index) {
    if (package == nullptr || package->textures == nullptr || index < 0 || index >= package->textureCount) {
        return nullptr;
    }
    return &package->textures[index];
}

int32_t MTP_GetAnimCount(const MTPFile* package) { return package != nullptr ? package->animCount : 0; }

void MTP_SetPathPrefix(const char* prefix) {
    std::snprintf(mtp_prefix, sizeof(mtp_prefix), "%s", prefix != nullptr ? prefix : "");
}

const char* MTP_GetPathPrefix() { return mtp_prefix; }

/*
MTP_CheckName: a slot's name field holds 15 characters; a longer name would
be cut and then bind some other model, so it is refused.
*/
static void MTP_CheckName(const char* name) {
    if (std::strlen(name) >= MTP_NAME_SIZE) {
        PC_Fatal("Virtual model name \"%s\" is longer than %d characters", name, static_cast<int>(MTP_NAME_SIZE - 1));
    }
}

/*
Names that bound no level since the packages last changed. A carrier's
animation sets up its attachments each time it starts, and an attachment
point whose name no package defines (a hand's "weapon" point) would look
through every model of every package again each time; such a name is
looked up once until a package is loaded or freed.
*/
constexpr int32_t MTP_MISSING_NAMES = 32;
static char mtp_missing[MTP_MISSING_NAMES][MTP_NAME_SIZE];
static int32_t mtp_missingCount = 0;
static int32_t mtp_missingNext = 0;

static bool MTP_IsMissing(const char* name) {
    for (int32_t i = 0; i < mtp_missingCount; i++) {
        if (std::strcmp(mtp_missing[i], name) == 0) {
            return true;
        }
    }
    return false;
}

// Remembers a name that bound nothing; the oldest gives way when all are taken.
static void MTP_NoteMissing(const char* name) {
    std::snprintf(mtp_missing[mtp_missingNext], MTP_NAME_SIZE, "%s", name);
    mtp_missingNext = (mtp_missingNext + 1) % MTP_MISSING_NAMES;
    if (mtp_missingCount < MTP_MISSING_NAMES) {
        mtp_missingCount++;
    }
}

static void MTP_ForgetMissing() {
    mtp_missingCount = 0;
    mtp_missingNext = 0;
}

// ---------------------------------------------------------------------------
// Start-up and shutdown

static void MTP_FreeBoneLists(VirModel* model) {
    if (model->boneLists != nullptr) {
        Mem_Free(model->boneLists);
        model->boneLists = nullptr;
    }
    if (model->boneVertices != nullptr) {
        Mem_Free(model->boneVertices);
        model->boneVertices = nullptr;
    }
}

/*
MTP_Init: empty slots and package list, no prefix, the four model methods,
and the "missing" slot that draws objects without a model.
*/
void MTP_Init() {
    std::memset(mtp_virModels, 0, sizeof(mtp_virModels));
    List_Init(&mtp_packages);
    mtp_prefix[0] = '\0';
    mtp_virModelCount = 0;
    mtp_startupCount = 0;
    MTP_ForgetMissing();
    Mesh_ResetOwners();
    mtp_initModels = RenderMode_CreateMethod("InitModels");
    mtp_deinitModels = RenderMode_CreateMethod("DeinitModels");
    mtp_loadModel = RenderMode_CreateMethod("LoadModel");
    mtp_unloadModel = RenderMode_CreateMethod("UnloadModel");
    MTP_NewVirModel("missing");
}

void MTP_Quit() {
    while (!List_IsEmpty(&mtp_packages)) {
        MTPFile* package = reinterpret_cast<MTPFile*>(mtp_packages.tailPred);
        package->users = 1;  // every user goes at once
        MTP_Free(package);
    }
    for (VirModel& model : mtp_virModels) {
        MTP_FreeBoneLists(&model);
    }
    for (int32_t* id : {&mtp_unloadModel, &mtp_loadModel, &mtp_deinitModels, &mtp_initModels}) {
        RenderMode_FreeMethod(*id);
        *id = -1;
    }
}

// ---------------------------------------------------------------------------
// Virtual models

MTPModel* MTP_FindModel(const char* name) {
    LIST_FOREACH(link, &mtp_packages) {
        MTPFile* package = reinterpret_cast<MTPFile*>(link);
        LIST_FOREACH(m, &package->models) {
            MTPModel* model = reinterpret_cast<MTPModel*>(m);
            if (std::strcmp(model->name, name) == 0) {
                return model;
            }
        }
    }
    return nullptr;
}

/*
MTP_BuildBoneLists: for every render group of the skinned level-0 mesh,
each vertex of the group's range joins the list of its first bone. Bones
0..49 have lists; a vertex on a later bone is refused rather than written
past them. A first pass counts each bone's vertices, so a list holds as
many as the mesh puts on its bone (a bone with thousands of vertices must
not end the level load).
*/
static void MTP_BuildBoneLists(VirModel* model, const Mesh* mesh) {
    MTP_FreeBoneLists(model);
    int32_t counts[MTP_MAX_BONE_LISTS] = {};
    size_t total = 0;
    int32_t groups = Mesh_GetGroupCount(mesh);
    for (int32_t g = 0; g < groups; g++) {
        int32_t first, count;
        Mesh_GetGroupVertexRange(mesh, g, &first, &count);
        for (int32_t v = first; v < first + count; v++) {
            int32_t bone = Mesh_GetVertexBone(mesh, v);
            if (bone < 0 || bone >= MTP_MAX_BONE_LISTS) {
                PC_Fatal("Skinned mesh \"%s\": vertex %d is on bone %d (bones 0..%d fit the model \"%s\")", mesh->name,
                         v, bone, MTP_MAX_BONE_LISTS - 1, model->name);
            }
            counts[bone]++;
            total++;
        }
    }
    model->boneLists =
        static_cast<VirModelBoneList*>(Mem_Alloc(8, sizeof(VirModelBoneList) * MTP_MAX_BONE_LISTS));
    model->boneVertices = static_cast<int32_t*>(Mem_Alloc(8, sizeof(int32_t) * (total > 0 ? total : 1)));
    int32_t* next[MTP_MAX_BONE_LISTS];
    int32_t* at = model->boneVertices;
    for (int32_t b = 0; b < MTP_MAX_BONE_LISTS; b++) {
        model->boneLists[b].count = counts[b];
        model->boneLists[b].vertices = at;
        next[b] = at;
        at += counts[b];
    }
    for (int32_t g = 0; g < groups; g++) {
        int32_t first, count;
        Mesh_GetGroupVertexRange(mesh, g, &first, &count);
        for (int32_t v = first; v < first + count; v++) {
            *next[Mesh_GetVertexBone(mesh, v)]++ = v;
        }
    }
}

/*
MTP_SetupLOD: the model named like the slot is level 0; the name with its
last character raised by one is level 1, and so on up to five levels,
stopping at the first name no loaded package defines.
*/
void MTP_SetupLOD(VirModel* model) {
    model->explicitDistances = 0;
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%s", model->name);
    size_t length = std::strlen(buffer);
    int32_t found = 0;
    while (length > 0 && found < MTP_MAX_LEVELS) {
        MTPModel* level = MTP_FindModel(buffer);
        if (level == nullptr) {
            break;
        }
        model->levels[found++] = level;
        buffer[length - 1] = static_cast<char>(buffer[length - 1] + 1);
    }
    // Levels past the ones found would point into packages that may be gone.
    for (int32_t i = found; i < MTP_MAX_LEVELS; i++) {
        model->levels[i] = nullptr;
    }
    model->levelCount = static_cast<int16_t>(found);
    const Mesh* mesh = found >= 1 ? model->levels[0]->mesh : nullptr;
    if (mesh != nullptr && mesh->header.kind == MESH_KIND_SKINNED) {
        MTP_BuildBoneLists(model, mesh);
    } else {
        MTP_FreeBoneLists(model);
    }
}

static void MTP_SetupAll() {
    MTP_ForgetMissing();
    for (VirModel& model : mtp_virModels) {
        MTP_SetupLOD(&model);
    }
}

static void MTP_ClearSlot(VirModel* model, const char* name) {
    std::memset(model->levels, 0, sizeof(model->levels));
    model->levelCount = 0;
    model->explicitDistances = 0;
    std::memset(model->name, 0, sizeof(model->name));
    std::memcpy(model->name, name, std::strlen(name));
}

static void MTP_CheckRoom() {
    if (mtp_virModelCount >= MTP_MAX_VIRMODELS) {
        PC_Fatal("MTP_nLODVirModel >= %d", MTP_MAX_VIRMODELS);
    }
}

VirModel* MTP_NewVirModel(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    MTP_CheckName(name);
    MTP_CheckRoom();
    VirModel* model = &mtp_virModels[mtp_virModelCount++];
    MTP_FreeBoneLists(model);
    MTP_ClearSlot(model, name);
    return model;
}

VirModel* MTP_FindVirModel(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    for (int32_t i = 0; i < mtp_virModelCount; i++) {
        if (std::strcmp(mtp_virModels[i].name, name) == 0) {
            return &mtp_virModels[i];
        }
    }
    return nullptr;
}

/*
MTP_GetVirModel: the slot already named so (NULL when it binds no level,
except for "none"), else the next free slot bound now, taken only when it
binds at least one level.
*/
VirModel* MTP_GetVirModel(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    MTP_CheckName(name);
    if (VirModel* named = MTP_FindVirModel(name)) {
        return named->levelCount != 0 || std::strcmp(name, "none") == 0 ? named : nullptr;
    }
    MTP_CheckRoom();
    if (MTP_IsMissing(name)) {
        return nullptr;
    }
    VirModel* model = &mtp_virModels[mtp_virModelCount];
    MTP_ClearSlot(model, name);
    MTP_SetupLOD(model);
    if (model->levelCount == 0) {
        MTP_NoteMissing(name);
        return nullptr;
    }
    mtp_virModelCount++;
    return model;
}

// ---------------------------------------------------------------------------
// Packages

/*
MTP_FindLoaded: the loaded package read from this path, or NULL. Two loads
of one path would share the resource manager's image, archives and mesh
files; the second load counts a user of the first instead.
*/
static MTPFile* MTP_FindLoaded(const char* path) {
    LIST_FOREACH(link, &mtp_packages) {
        MTPFile* package = reinterpret_cast<MTPFile*>(link);
        if (strcasecmp(package->path, path) == 0) {  // the file layer ignores case
            return package;
        }
    }
    return nullptr;
}

/*
MTP_Load: "<prefix><name>.mtp" from the resource manager, parsed with
textures unless this is a dedicated server; then every slot is bound again.
A path already loaded gives the same package back with one user more
(MTP_Free frees it with its last user).
*/
MTPFile* MTP_Load(const char* name) {
    char path[RESOURCE_NAME_MAX];
    std::snprintf(path, sizeof(path), "%s%s.mtp", mtp_prefix, name);
    if (MTPFile* loaded = MTP_FindLoaded(path)) {
        loaded->users++;
        return loaded;
    }
    MTPFile* package = static_cast<MTPFile*>(Mem_Alloc(8, sizeof(MTPFile)));
    std::memset(package, 0, sizeof(MTPFile));
    List_Init(&package->meshes);
    List_Init(&package->shadowVolumes);
    List_Init(&package->models);
    std::snprintf(package->name, sizeof(package->name), "%s", name);
    std::snprintf(package->path, sizeof(package->path), "%s", path);
    package->users = 1;
    List_AddTail(&package->node, &mtp_packages);
    MTP_ForgetMissing();  // its models bind from now on, while it is read too

    Game_PollNetworkWhileLoading("MTP: Loading mtp file...");
    size_t size = 0;
    package->data = static_cast<const uint8_t*>(Resource_Load(path, &size));
    package->dataSize = size;
    MTP_Parse(name, package, App_IsDedicated() ? 0 : 1);
    Game_PollNetworkWhileLoading("MTP: Reloading LOD...");
    MTP_SetupAll();
    return package;
}

// ---------------------------------------------------------------------------
// What one package holds of another's

static bool MTP_OwnsMesh(const MTPFile* package, const Mesh* mesh) {
    LIST_FOREACH(link, const_cast<ListHeader*>(&package->meshes)) {
        if (reinterpret_cast<const Mesh*>(link) == mesh) {
            return true;
        }
    }
    return false;
}

// True when `image` is a file the package's own meshes brought in, or a member of its models archive.
static bool MTP_HoldsImage(const MTPFile* package, const uint8_t* image) {
    if (image == nullptr) {
        return false;
    }
    LIST_FOREACH(link, const_cast<ListHeader*>(&package->meshes)) {
        const Mesh* mesh = reinterpret_cast<const Mesh*>(link);
        if (mesh->image != nullptr && mesh->container == image) {
            return true;
        }
    }
    const uint8_t* archive = static_cast<const uint8_t*>(package->modelArchive);
    return archive != nullptr && image >= archive && image < archive + package->modelArchiveSize;
}

/*
MTP_UsesPackage: true when `user` keeps pointers into `package`: a model
whose mesh or texture is one of package's (the common-package indices), a
mesh sharing a mesh file package loaded, or a mesh or shadow volume read
from package's models archive. `what` names the first such use.
*/
static bool MTP_UsesPackage(const MTPFile* user, const MTPFile* package, const char** what) {
    LIST_FOREACH(link, const_cast<ListHeader*>(&user->models)) {
        const MTPModel* model = reinterpret_cast<const MTPModel*>(link);
        if (model->mesh != nullptr && MTP_OwnsMesh(package, model->mesh)) {
            *what = model->name;
            return true;
        }
        for (int32_t k = 0; k < model->slotCount; k++) {
            const Texture* texture = model->textures[k];
            if (texture != nullptr && package->textures != nullptr && texture >= package->textures &&
                texture < package->textures + package->textureCount) {
                *what = model->name;
                return true;
            }
        }
    }
    LIST_FOREACH(link, const_cast<ListHeader*>(&user->meshes)) {
        const Mesh* mesh = reinterpret_cast<const Mesh*>(link);
        if (MTP_HoldsImage(package, mesh->container)) {
            *what = mesh->name;
            return true;
        }
    }
    LIST_FOREACH(link, const_cast<ListHeader*>(&user->shadowVolumes)) {
        const ShadowVolumeMesh* volume = reinterpret_cast<const ShadowVolumeMesh*>(link);
        if (MTP_HoldsImage(package, volume->image)) {
            *what = volume->name;
            return true;
        }
    }
    return false;
}

/*
MTP_CheckFree: a package another loaded package still draws from cannot be
freed: that one would keep pointers into freed meshes, textures and files.
Refused before anything is freed, naming both; free the later one first.
*/
static void MTP_CheckFree(const MTPFile* package) {
    LIST_FOREACH(link, &mtp_packages) {
        const MTPFile* user = reinterpret_cast<const MTPFile*>(link);
        const char* what = "";
        if (user != package && MTP_UsesPackage(user, package, &what)) {
            PC_Fatal("Model package '%s' cannot be freed: package '%s' still uses it (\"%s\"); free '%s' first",
                     package->path, user->path, what, user->path);
        }
    }
}

/*
MTP_VolumeImageShared, MTP_AnimShared: true when a shadow volume's or an
animation's file is held by another record still alive: one of a loaded
package, or one of `package`'s own still to be freed. The file is released
with its last holder.
*/
static bool MTP_VolumeImageShared(const MTPFile* package, const ShadowVolumeMesh* volume) {
    auto holds = [volume](const MTPFile* p) {
        LIST_FOREACH(link, const_cast<ListHeader*>(&p->shadowVolumes)) {
            const ShadowVolumeMesh* other = reinterpret_cast<const ShadowVolumeMesh*>(link);
            if (other != volume && other->image == volume->image) {
                return true;
            }
        }
        LIST_FOREACH(link, const_cast<ListHeader*>(&p->meshes)) {
            if (reinterpret_cast<const Mesh*>(link)->container == volume->image) {
                return true;
            }
        }
        return false;
    };
    if (holds(package)) {
        return true;
    }
    LIST_FOREACH(link, &mtp_packages) {
        if (holds(reinterpret_cast<const MTPFile*>(link))) {
            return true;
        }
    }
    return false;
}

static bool MTP_AnimShared(const MTPFile* package, int32_t index) {
    const char* name = package->animNames[index];
    for (int32_t i = 0; i < index; i++) {
        if (std::strcmp(package->animNames[i], name) == 0) {
            return true;
        }
    }
    LIST_FOREACH(link, &mtp_packages) {
        const MTPFile* other = reinterpret_cast<const MTPFile*>(link);
        for (int32_t i = 0; i < other->animCount; i++) {
            if (std::strcmp(other->animNames[i], name) == 0) {
                return true;
            }
        }
    }
    return false;
}

static void MTP_FreePaletteArray(Palette* records, int32_t count) {
    for (int32_t i = 0; records != nullptr && i < count; i++) {
        Palette_DeAlloc(&records[i]);
    }
    if (records != nullptr) {
        Mem_Free(records);
    }
}

/*
MTP_Free: one user less; with the last one, palettes, textures, shadow
volumes, animations, meshes and models, the models archive and the package
image; then every slot is bound again, so no slot keeps a level of the
freed package. A package a later one still draws from is refused before
anything is freed; a shadow volume or animation file another package also
holds stays until its last holder goes.
*/
void MTP_Free(MTPFile* package) {
    if (package == nullptr) {
        return;
    }
    if (package->users > 1) {
        package->users--;
        return;
    }
    MTP_CheckFree(package);
    List_Remove(&package->node);
    Game_PollNetworkWhileLoading("Freeing explicit palette...");
    MTP_FreePaletteArray(package->palettes, package->paletteCount);
    Game_PollNetworkWhileLoading("Freeing implicit palette...");
    MTP_FreePaletteArray(package->texturePalettes, package->textureCount);
    Game_PollNetworkWhileLoading("Freeing texture...");
    for (int32_t i = package->textureCount - 1; i >= 0; i--) {
        Texture* texture = MTP_GetTexture(package, i);
        if (App_IsGraphicsEnabled()) {
            Texture_DeAlloc(texture);
        }
        std::memset(static_cast<void*>(texture), 0, sizeof(Texture));
    }
    if (package->textures != nullptr) {
        Mem_Free(package->textures);
    }
    Game_PollNetworkWhileLoading("Freeing shadow volume...");
    while (!List_IsEmpty(&package->shadowVolumes)) {
        ShadowVolumeMesh* volume = reinterpret_cast<ShadowVolumeMesh*>(package->shadowVolumes.tailPred);
        List_Remove(&volume->node);
        volume->node.ptNext = nullptr;
        if (MTP_VolumeImageShared(package, volume)) {
            volume->imageShared = 1;
        }
        MTP_FreeShadowVolume(volume);
    }
    for (int32_t i = package->animCount - 1; i >= 0; i--) {
        if (package->animations[i] != nullptr) {
            Anim_Free(package->animations[i]);
        }
        if (!MTP_AnimShared(package, i)) {
            char path[RESOURCE_NAME_MAX];
            std::snprintf(path, sizeof(path), "LOCAL:anims/%s.iff", package->animNames[i]);
            Resource_Free(path);
        }
    }
    if (package->animations != nullptr) {
        Mem_Free(package->animations);
        Mem_Free(package->animNames);
    }
    Game_PollNetworkWhileLoading("Freeing model...");
    while (!List_IsEmpty(&package->meshes)) {
        MTP_FreeMesh(reinterpret_cast<Mesh*>(package->meshes.tailPred));
    }
    ListNode* link;
    while ((link = List_RemHead(&package->models)) != nullptr) {
        MTPModel* model = reinterpret_cast<MTPModel*>(link);
        if (model->textures != nullptr) {
            Mem_Free(model->textures);
        }
        if (model->palettes != nullptr) {
            Mem_Free(model->palettes);
        }
        Mem_Free(model);
    }
    Game_PollNetworkWhileLoading("Freeing model resource...");
    if (package->modelArchive != nullptr) {
        Resource_FreeByData(package->modelArchive);
    }
    Game_PollNetworkWhileLoading("Freeing .mtp data...");
    if (package->inMemory) {
        Mem_Free(const_cast<uint8_t*>(package->data));
    } else if (package->data != nullptr) {
        Resource_FreeByData(package->data);
    }
    Mem_Free(package);
    Game_PollNetworkWhileLoading("Reloading LOD...");
    MTP_SetupAll();
}

// ---------------------------------------------------------------------------
// The mission's model package

static MTPFile* mtp_missionModels;

void Level_LoadMissionModels(const char* folder) {
    MTP_SetPathPrefix(folder);
    mtp_missionModels = MTP_Load("mission");
}

void Level_FreeMissionModels() {
    MTP_Free(mtp_missionModels);
    mtp_missionModels = nullptr;
}

void Level_SetMissionModels(MTPFile* package) { mtp_missionModels = package; }
MTPFile* Level_GetMissionModels() { return mtp_missionModels; }
