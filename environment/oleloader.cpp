// OLELoader: loads and unloads the tile terrain.
#include "environment/oleloader.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "core/resource.h"
#include "environment/tileterrain.h"
#include "game/game.h"
#include "world/cameracube.h"
#include "world/cubeworld.h"

// Keeps the current world's tile terrain in line with the parameters of a task. Each parameter
// update first unloads what is there and then, unless Unload was pressed, loads the named terrain
// again; deleting the task unloads too. Unloading also removes the terrain's editing tasks from
// the entire task tree, not just from below the loader. Both directions reset the camera cube's
// patch hash along with the terrain.
static uint16_t OLELoader_Type = QTASK_TYPE_UNDEFINED;
static ParamList* oleloader_params;

void OLELoader_Load(OLELoader* loader) {
    char name[RESOURCE_NAME_MAX];
    const char* base = loader->terrainFilename;
    if (base[0] == '\0') {
        return;
    }
    // snprintf returns the length it needed, so a result below the buffer size means the name was
    // not cut. A name that is too long is handled like a missing file.
    const int fits = std::snprintf(name, sizeof name, "%s.tex", base) < int(sizeof name);
    CubeWorld* world = Game_GetCurrentWorld();
    if (!fits || !Resource_Exists(name)) {
        // Warns once per run of failures; the flag is cleared as soon as the file is found.
        if (!loader->missing) {
            PC_Warning("Tile terrain '%s': file not found", name);
        }
        loader->missing = 1;
        return;
    }
    loader->missing = 0;
    if (world == nullptr) {
        PC_Warning("Tile terrain '%s': no world to load it into", base);
        return;
    }
    CameraCube_ResetPatchHash();
    TileTerrain_LoadTextures(base, world);
    // On failure the world is cleared of what the attempt left in it.
    if (!TileTerrain_Load(world, base)) {
        TileTerrain_Free(world);
    }
}

// Deletes, below `task`, every task of one of the two types with its subtree.
static void OLELoader_DeleteEditTasks(QTask* task, uint16_t heightMap, uint16_t textureModifier) {
    QTask* child = Task_GetFirstChild(task);
    while (child != nullptr) {
        // Read first, because the child may be deleted below.
        QTask* next = Task_GetNextSibling(child);
        // Either type may be unregistered, and an undefined id must not reach the type test.
        if ((heightMap != QTASK_TYPE_UNDEFINED && TaskType_IsA(child->type, heightMap)) ||
            (textureModifier != QTASK_TYPE_UNDEFINED && TaskType_IsA(child->type, textureModifier))) {
            Task_Delete(child);
        } else {
            OLELoader_DeleteEditTasks(child, heightMap, textureModifier);
        }
        child = next;
    }
}

void OLELoader_Unload(OLELoader* loader) {
    // Editing tasks can sit anywhere in the tree, so the search starts at its topmost task.
    QTask* root = &loader->task;
    while (root->parent != nullptr) {
        root = root->parent;
    }
    OLELoader_DeleteEditTasks(root, TaskType_FindNoFail("HeightMap"), TaskType_FindNoFail("TextureModifier"));
    CubeWorld* world = Game_GetCurrentWorld();
    // Without a loaded terrain only the editing tasks are removed and the patch hash stays as it
    // is.
    if (world != nullptr && world->tileTerrain != nullptr) {
        TileTerrain_Free(world);
        CameraCube_ResetPatchHash();
    }
}

static void OLELoader_Create(QTask* task, void*) {
    OLELoader* loader = reinterpret_cast<OLELoader*>(task);
    // With an empty name OLELoader_Load returns at once, so a fresh task loads nothing.
    loader->terrainFilename[0] = '\0';
    loader->load = 0;
    loader->unload = 0;
    loader->autoLoad = 1;
    loader->created = 1;
    loader->missing = 0;
}

static void OLELoader_UpdateInternalData(QTask* task, void*) {
    OLELoader* loader = reinterpret_cast<OLELoader*>(task);
    // Runs before the buttons are looked at, so a changed filename replaces the old terrain
    // instead of loading on top of it.
    OLELoader_Unload(loader);
    if (loader->unload) {
        // The Unload button leaves the terrain unloaded.
        loader->unload = 0;
        loader->load = 0;
        return;
    }
    // The load flag is not tested: any update without Unload loads again, and with both flags set
    // Unload wins.
    loader->load = 0;
    OLELoader_Load(loader);
}

static void OLELoader_Delete(QTask* task, void*) { OLELoader_Unload(reinterpret_cast<OLELoader*>(task)); }

static void OLELoader_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = oleloader_params; }

void OLELoader_Register() {
    OLELoader_Type = TaskType_Create(0, int32_t(sizeof(OLELoader)), "OLELoader", QTask_GetTypeID());
    const uint16_t type = OLELoader_Type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, OLELoader_Create);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, OLELoader_Delete);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), OLELoader_UpdateInternalData);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), OLELoader_GetParameterList);
    TaskType_SetHandler(type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    // The size matches the four entries added below.
    oleloader_params = ParamList_Create(4);
    ParamList_Add(oleloader_params, "Terrain filename", ParamType_GetString256(), offsetof(OLELoader, terrainFilename), 7,
                  nullptr);
    ParamList_Add(oleloader_params, "AutoLoad", ParamType_GetBool8(), offsetof(OLELoader, autoLoad), 7, nullptr);
    ParamList_Add(oleloader_params, "Load", ParamType_GetPushButton(), offsetof(OLELoader, load), 6, nullptr);
    ParamList_Add(oleloader_params, "Unload", ParamType_GetPushButton(), offsetof(OLELoader, unload), 6, nullptr);
}

void OLELoader_Unregister() {
    ParamList_Free(oleloader_params);
    oleloader_params = nullptr;
    TaskType_DeleteAndClear(&OLELoader_Type);
}

// Yields QTASK_TYPE_UNDEFINED until OLELoader_Register has run.
uint16_t OLELoader_GetTypeID() { return OLELoader_Type; }
