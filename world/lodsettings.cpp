// LODSettings, ModelLODSettings and the two settings containers.
#include "world/lodsettings.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "script/objectfile_load.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "render/mtp.h"
#include "script/script_symbols.h"
#include "world/worldorigin.h"

uint16_t ModelLODSettingsContainer_Type = QTASK_TYPE_UNDEFINED;
LODSettingsValues LODSettings_Values = {4.0f * 4096.0f, 1.0f, {0.0f, 0.0f, 0.0f}, {10.0f, 10.0f, 10.0f}};
static uint16_t lod_settingsType = QTASK_TYPE_UNDEFINED;
static uint16_t lod_modelType = QTASK_TYPE_UNDEFINED;
static uint16_t lod_localType = QTASK_TYPE_UNDEFINED;
static ParamList* lod_settingsParams;
static ParamList* lod_modelParams;
static ParamList* lod_containerParams;
static QTask* lod_current;
static QTask* lod_currentLocal;

// ---------------------------------------------------------------------------
// LODSettings

static void LODSettings_Create(QTask* task, void*) {
    LODSettings* s = reinterpret_cast<LODSettings*>(task);
    for (int i = 0; i < 3; i++) {
        s->firstSwitch[i] = s->cutoff[i] = 0.0f;
    }
    s->radiusInfluence = 1.0f;
    s->idealRadius = 4.0f;
}

static void LODSettings_UpdateInternalData(QTask* task, void*) {
    const LODSettings* s = reinterpret_cast<LODSettings*>(task);
    for (int i = 0; i < 3; i++) {
        LODSettings_Values.firstSwitch[i] = s->firstSwitch[i] * 0.02f;
        LODSettings_Values.cutoff[i] = s->cutoff[i] * 0.02f;
    }
    LODSettings_Values.radiusInfluence = s->radiusInfluence;
    LODSettings_Values.idealRadius = s->idealRadius * 4096.0f;
}

static void LODSettings_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = lod_settingsParams; }

// ---------------------------------------------------------------------------
// ModelLODSettings

QTask* ModelLODSettings_Find(QTask* container, const char* model, QTask* skip) {
    if (container == nullptr || model == nullptr) {
        return nullptr;
    }
    for (QTask* child = Task_GetFirstChild(container); child != nullptr; child = Task_GetNextSibling(child)) {
        if (child != skip && child->type == lod_modelType &&
            std::strcmp(reinterpret_cast<ModelLODSettings*>(child)->model, model) == 0) {
            return child;
        }
    }
    return nullptr;
}

static int ModelLODSettings_FindCaseless(QTask* under, QTask* settings) {
    const char* name = reinterpret_cast<ModelLODSettings*>(settings)->model;
    for (QTask* child = Task_GetFirstChild(under); child != nullptr; child = Task_GetNextSibling(child)) {
        if (child != settings && child->type == lod_modelType &&
            strcasecmp(reinterpret_cast<ModelLODSettings*>(child)->model, name) == 0) {
            return 1;
        }
        if (ModelLODSettings_FindCaseless(child, settings)) {
            return 1;
        }
    }
    return 0;
}

int ModelLODSettings_IsDuplicate(QTask* container, QTask* settings) {
    return container != nullptr && ModelLODSettings_FindCaseless(container, settings);
}

static void ModelLODSettings_Create(QTask* task, void*) {
    ModelLODSettings* s = reinterpret_cast<ModelLODSettings*>(task);
    std::memset(s->model, 0, sizeof(s->model));
    for (float& d : s->lod) {
        d = 0.0f;
    }
    s->cutoff = 0.0f;
}

static void ModelLODSettings_UpdateInternalData(QTask* task, void*) {
    ModelLODSettings* s = reinterpret_cast<ModelLODSettings*>(task);
    s->model[sizeof(s->model) - 1] = '\0';
    size_t length = std::strlen(s->model);
    while (length > 0 && std::isspace(static_cast<unsigned char>(s->model[length - 1]))) {
        s->model[--length] = '\0';
    }
    if (length > 0 && ModelLODSettings_IsDuplicate(task->parent, task)) {
        PC_Warning("ModelLODSettings: settings for model \"%s\" already exist; refused", s->model);
        return;
    }
    for (int i = 1; i < 4; i++) {
        if (s->lod[i] < s->lod[i - 1]) {
            s->lod[i] = s->lod[i - 1];
        }
    }
    if (s->cutoff < s->lod[3]) {
        s->cutoff = s->lod[3];
    }
    VirModel* model = length > 0 ? MTP_GetVirModel(s->model) : nullptr;
    if (model != nullptr) {
        model->explicitDistances = 1;
        for (int i = 0; i < 4; i++) {
            model->lodDistances[i] = s->lod[i] * 4096.0f;
        }
        model->lodDistances[4] = s->cutoff * 4096.0f;
    }
}

static void ModelLODSettings_Delete(QTask* task, void*) {
    ModelLODSettings* s = reinterpret_cast<ModelLODSettings*>(task);
    QTask* global = ModelLODSettings_Find(lod_current, s->model, task);
    QTask* local = ModelLODSettings_Find(lod_currentLocal, s->model, task);
    if (global != nullptr) {
        Task_SendEvent(global, Param_GetUpdateInternalDataEvent(), nullptr);
    }
    if (local != nullptr) {
        Task_SendEvent(local, Param_GetUpdateInternalDataEvent(), nullptr);
    }
    if (global == nullptr && local == nullptr && s->model[0] != '\0') {
        VirModel* model = MTP_GetVirModel(s->model);
        if (model != nullptr) {
            model->explicitDistances = 0;
        }
    }
}

static void ModelLODSettings_PrintInfo(QTask* task, void* data) {
    ModelLODSettings* s = reinterpret_cast<ModelLODSettings*>(task);
    VirModel* model = s->model[0] != '\0' ? MTP_GetVirModel(s->model) : nullptr;
    if (model != nullptr && data != nullptr) {
        std::snprintf(static_cast<char*>(data), 64, "Number of LODs: %d", model->levelCount);
    }
}

static void ModelLODSettings_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = lod_modelParams; }

// ---------------------------------------------------------------------------
// Containers

/*
ModelLODSettingsContainer_LoadFile: the named file is a script that is run,
so it must be one of the game's own: under LOCAL: or MISSION: (or the game
folder), with no way out of it. Any other path is refused with a warning.
*/
void ModelLODSettingsContainer_LoadFile(QTask* container) {
    ModelLODSettingsContainer* c = reinterpret_cast<ModelLODSettingsContainer*>(container);
    c->path[sizeof(c->path) - 1] = '\0';
    static const char* const devices[] = {"LOCAL:", "MISSION:"};
    if (!File_IsConfinedPath(c->path, devices, 2)) {
        PC_Warning("ModelLODSettingsContainer: Path \"%s\" refused (not a file under LOCAL: or MISSION:)", c->path);
        return;
    }
    ScriptSymbol* symbol = nullptr;
    if (!Script_FindSymbol("Task_New", &symbol)) {
        PC_Fatal("Script_SetSymbolContext(): Symbol not found: %s", "Task_New");
    }
    if (!File_Exists(c->path)) {
        return;
    }
    Task_LoadObjectFile(c->path, container, 0);
    File_GetTime(c->path, &c->time);
}

static void Container_CreateCommon(QTask* task, const char* path) {
    ModelLODSettingsContainer* c = reinterpret_cast<ModelLODSettingsContainer*>(task);
    c->save = 0;
    std::memset(&c->time, 0, sizeof(c->time));
    std::snprintf(c->path, sizeof(c->path), "%s", path);
}

static void ModelLODSettingsContainer_Create(QTask* task, void*) {
    Container_CreateCommon(task, "lod.qsc");
    lod_current = task;
    ModelLODSettingsContainer_LoadFile(task);
}
static void ModelLODSettingsContainer_Delete(QTask* task, void*) {
    if (lod_current == task) {
        lod_current = nullptr;
    }
}
static void LocalContainer_Create(QTask* task, void*) {
    Container_CreateCommon(task, "MISSION:lod.qsc");
    lod_currentLocal = task;
}
static void LocalContainer_Delete(QTask* task, void*) {
    if (lod_currentLocal == task) {
        lod_currentLocal = nullptr;
    }
}
static void LocalContainer_AfterLoad(QTask* task, void*) { ModelLODSettingsContainer_LoadFile(task); }
static void LodSettingsContainer_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = lod_containerParams; }

void LODSettings_ReapplyAll() {
    for (QTask* c : {lod_current, lod_currentLocal}) {
        for (QTask* child = c != nullptr ? Task_GetFirstChild(c) : nullptr; child != nullptr;
             child = Task_GetNextSibling(child)) {
            Task_SendEvent(child, Param_GetUpdateInternalDataEvent(), nullptr);
        }
    }
}

void LODSettings_Register() {
    uint16_t root = QTask_GetTypeID();
    lod_settingsType = TaskType_Create(0, sizeof(LODSettings), "LODSettings", root);
    TaskType_SetHandlerNoArg(lod_settingsType, QTASK_EVENT_CREATE, LODSettings_Create);
    TaskType_SetHandler(lod_settingsType, Param_GetUpdateInternalDataEvent(), LODSettings_UpdateInternalData);
    TaskType_SetHandler(lod_settingsType, Param_GetParameterListEvent(), LODSettings_GetParameterList);
    lod_settingsParams = ParamList_Create(8);
    static const char* const names[6] = {
        "Distance to first switch, relative to object radius (Spline Objects)",
        "Distance to first switch, relative to object radius (Rigid Objects)",
        "Distance to first switch, relative to object radius (Bone Objects)",
        "Cutoff distance, relative to object radius (Spline Objects)",
        "Cutoff distance, relative to object radius (Rigid Objects)",
        "Cutoff distance, relative to object radius (Bone Objects)"};
    for (int i = 0; i < 6; i++) {
        ParamList_AddRanged(lod_settingsParams, static_cast<int>(offsetof(LODSettings, firstSwitch) + i * sizeof(float)),
                            ParamType_GetReal32(), names[i], 7, 0.0, i < 3 ? 1500.0 : 10000.0);
    }
    ParamList_AddRanged(lod_settingsParams, offsetof(LODSettings, radiusInfluence), ParamType_GetReal32(),
                        "Degree to which radius affects LOD", 7, 0.0, 1.0);
    ParamList_Add(lod_settingsParams, "Ideal radius", ParamType_GetReal32(), offsetof(LODSettings, idealRadius), 7,
                  nullptr);

    lod_modelType = TaskType_Create(0, sizeof(ModelLODSettings), "ModelLODSettings", root);
    TaskType_SetHandlerNoArg(lod_modelType, QTASK_EVENT_CREATE, ModelLODSettings_Create);
    TaskType_SetHandlerNoArg(lod_modelType, QTASK_EVENT_DELETE, ModelLODSettings_Delete);
    TaskType_SetHandler(lod_modelType, Param_GetUpdateInternalDataEvent(), ModelLODSettings_UpdateInternalData);
    TaskType_SetHandler(lod_modelType, Param_GetParameterListEvent(), ModelLODSettings_GetParameterList);
    TaskType_SetHandler(lod_modelType, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    TaskType_SetHandler(lod_modelType, QTask_GetPrintQTaskInfoEvent(), ModelLODSettings_PrintInfo);
    lod_modelParams = ParamList_Create(6);
    ParamList_Add(lod_modelParams, "Model", ParamType_GetString16(), offsetof(ModelLODSettings, model), 7, nullptr);
    static const char* const lods[4] = {"Distance to LOD 2", "Distance to LOD 3", "Distance to LOD 4",
                                        "Distance to LOD 5"};
    for (int i = 0; i < 4; i++) {
        ParamList_AddRanged(lod_modelParams, static_cast<int>(offsetof(ModelLODSettings, lod) + i * sizeof(float)),
                            ParamType_GetReal32(), lods[i], 7, 0.0, 1000.0);
    }
    ParamList_AddRanged(lod_modelParams, offsetof(ModelLODSettings, cutoff), ParamType_GetReal32(),
                        "Distance to cutoff", 7, 0.0, 100000.0);

    ModelLODSettingsContainer_Type =
        TaskType_Create(0, sizeof(ModelLODSettingsContainer), "ModelLODSettingsContainer", root);
    TaskType_SetHandlerNoArg(ModelLODSettingsContainer_Type, QTASK_EVENT_CREATE, ModelLODSettingsContainer_Create);
    TaskType_SetHandlerNoArg(ModelLODSettingsContainer_Type, QTASK_EVENT_DELETE, ModelLODSettingsContainer_Delete);
    TaskType_SetHandler(ModelLODSettingsContainer_Type, Param_GetUpdateInternalDataEvent(), QTask_Nothing);
    TaskType_SetHandler(ModelLODSettingsContainer_Type, Param_GetParameterListEvent(), LodSettingsContainer_GetParameterList);
    lod_containerParams = ParamList_Create(2);
    ParamList_Add(lod_containerParams, "Save", ParamType_GetPushButton(), offsetof(ModelLODSettingsContainer, save), 0,
                  nullptr);
    ParamList_Add(lod_containerParams, "Path", ParamType_GetString256(), offsetof(ModelLODSettingsContainer, path), 7,
                  nullptr);

    lod_localType = TaskType_Create(0, sizeof(ModelLODSettingsContainer), "LocalModelLODSettingsContainer",
                                    ModelLODSettingsContainer_Type);
    TaskType_SetHandlerNoArg(lod_localType, QTASK_EVENT_CREATE, LocalContainer_Create);
    TaskType_SetHandlerNoArg(lod_localType, QTASK_EVENT_DELETE, LocalContainer_Delete);
    TaskType_SetHandler(lod_localType, QTask_GetUpdateInternalDataAfterLoadEvent(), LocalContainer_AfterLoad);
    TaskType_SetHandler(lod_localType, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveNoChildren);
}

void LODSettings_Unregister() {
    ParamList_Free(lod_containerParams);
    ParamList_Free(lod_modelParams);
    ParamList_Free(lod_settingsParams);
    lod_containerParams = lod_modelParams = lod_settingsParams = nullptr;
    TaskType_DeleteAndClear(&lod_localType);
    TaskType_DeleteAndClear(&ModelLODSettingsContainer_Type);
    TaskType_DeleteAndClear(&lod_modelType);
    TaskType_DeleteAndClear(&lod_settingsType);
    lod_current = lod_currentLocal = nullptr;
}

uint16_t LODSettings_GetTypeID() { return lod_settingsType; }
uint16_t ModelLODSettings_GetTypeID() { return lod_modelType; }
uint16_t ModelLODSettingsContainer_GetTypeID() { return ModelLODSettingsContainer_Type; }
uint16_t LocalModelLODSettingsContainer_GetTypeID() { return lod_localType; }
QTask* ModelLODSettingsContainer_GetCurrent() { return lod_current; }
QTask* LocalModelLODSettingsContainer_GetCurrent() { return lod_currentLocal; }
