// Magic-object configurations and their containers.
#include "world/magicobjconfig.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "script/objectfile_load.h"
#include "core/levelid.h"
#include "core/mem.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "world/magicobj.h"

// Lets magic object definitions be edited and kept as tasks. A configuration task holds a name,
// model, task type and parameter block, and its update handler puts them into the shared
// definition table through MagicObjDef_Set, where object creation finds them by name. The row and
// the configuration point to the same block, so each path that frees or replaces it first checks
// that the row still belongs to the configuration. A container task shows the table's counts and
// writes itself to its object file on Save. Loading passes the file name to the new container
// through a shared pointer that is set only while the load runs.
uint16_t MagicObjConfig_Type = QTASK_TYPE_UNDEFINED;
uint16_t MagicObjConfigContainer_Type = QTASK_TYPE_UNDEFINED;
uint16_t MagicObjUpdateTagItems_Event = QTASK_EVENT_UNDEFINED;

namespace {

// Flags of parameters the editor shows but object files never hold.
constexpr uint8_t MAGICOBJCONFIG_SHOWN_ONLY = 6;
// For the three fields a configuration keeps in its object file: name, model and task type. It
// differs from the shown-only value in the lowest bit alone.
constexpr uint8_t MAGICOBJCONFIG_SAVED = 7;

// Borrowed pointer, not a copy: the string must stay valid until the pointer is replaced or
// cleared.
const char* magicobj_configFileName;
ParamList* magicobjconfig_params;
ParamList* magicobjconfig_containerParams;
ParamEnumeration magicobjconfig_choices;
// Guards the choices list, which may be needed before MagicObjConfig_Register has run, so that
// whichever caller comes first sets it up once.
bool magicobjconfig_choicesReady;

MagicObjConfig* AsConfig(QTask* task) { return reinterpret_cast<MagicObjConfig*>(task); }
MagicObjConfigContainer* AsContainer(QTask* task) { return reinterpret_cast<MagicObjConfigContainer*>(task); }

void MagicObjConfig_InitChoices() {
    if (!magicobjconfig_choicesReady) {
        Enumeration_Init(&magicobjconfig_choices, EnumParam_AllScriptConstants);
        magicobjconfig_choicesReady = true;
    }
}

/*
MagicObjConfig_OwnsRow: the row still holds what this configuration gave
it. Another configuration or DefineMagicObj of the same name replaces the
row (and releases its block); from then on the configuration's row and
block are no longer its own.
*/
bool MagicObjConfig_OwnsRow(const MagicObjConfig* config) {
    // The comparison uses registeredName, not name: an edit may change name before the update
    // handler runs, while the row still carries the old one. The block pointers must match too,
    // since a row cleared and filled again by another definition can sit at the same address.
    return config->row != nullptr && config->row->parameters == config->parameters &&
           std::strncmp(config->row->name, config->registeredName, sizeof(config->registeredName)) == 0 &&
           config->row->name[0] != '\0';
}

// Drops a row and block that were taken over by another definition of the same name.
void MagicObjConfig_ForgetLostRow(MagicObjConfig* config) {
    if (config->row != nullptr && !MagicObjConfig_OwnsRow(config)) {
        // MagicObjDef_Set has already freed the old block with the row it replaced, so the pointer
        // is only dropped here. Freeing it again would be a double free.
        config->row = nullptr;
        config->parameters = nullptr;
    }
}

void MagicObjConfig_Create(QTask* task, void*) {
    MagicObjConfig* config = AsConfig(task);
    std::memset(config->name, 0, sizeof(config->name));
    std::memset(config->model, 0, sizeof(config->model));
    config->parameters = nullptr;
    // Read when the task is made, so MagicObj_Register must have run before for the default to be
    // a defined type.
    config->taskType = MagicObj_Type;
    config->row = nullptr;
    std::memset(config->registeredName, 0, sizeof(config->registeredName));
}

/*
MagicObjConfig_UpdateInternalData: the configuration registers its
definition again; its block passes to the new row.
*/
void MagicObjConfig_UpdateInternalData(QTask* task, void*) {
    MagicObjConfig* config = AsConfig(task);
    MagicObjConfig_ForgetLostRow(config);
    // Clearing the old row first is what makes renaming work: changing "A" to "B" empties row "A"
    // and then registers "B", instead of leaving both. The emptied row may be handed straight back
    // by MagicObjDef_Alloc, which takes the first free one.
    if (config->row != nullptr) {
        // The block stays with the configuration while its old row is cleared.
        config->row->parameters = nullptr;
        MagicObjDef_Free(config->row);
        config->row = nullptr;
    }
    config->name[sizeof(config->name) - 1] = '\0';
    config->model[sizeof(config->model) - 1] = '\0';
    // An empty name gives no row. The block then stays with the configuration alone, and
    // MagicObjConfig_Delete frees it directly.
    config->row = MagicObjDef_Set(config->name, config->model, static_cast<uint16_t>(config->taskType),
                                  config->parameters);
    std::memset(config->registeredName, 0, sizeof(config->registeredName));
    if (config->row != nullptr) {
        // Copied from the row, so that it is exactly the text the ownership check will compare
        // later.
        std::memcpy(config->registeredName, config->row->name, sizeof(config->registeredName));
    }
}

void MagicObjConfig_AfterLoad(QTask* task, void*) {
    MagicObjConfig* config = AsConfig(task);
    uint16_t type = static_cast<uint16_t>(config->taskType);
    // The handler looked up belongs to the task type the configuration names, not to the
    // configuration's own type. A type without such a handler is passed over.
    if (MagicObjUpdateTagItems_Event < QTASK_MAX_EVENTS && TaskType_IsDefined(config->taskType) &&
        QTask_GetHandler(MagicObjUpdateTagItems_Event, type) != nullptr) {
        MagicObjTagItemsMessage message{config, config};
        TaskType_CallHandler(MagicObjUpdateTagItems_Event, type, &message);
    }
}

// The block is released once: with the row while the row is its own, else directly.
void MagicObjConfig_Delete(QTask* task, void*) {
    MagicObjConfig* config = AsConfig(task);
    MagicObjConfig_ForgetLostRow(config);
    // MagicObjDef_Free releases the block and empties the row's name, which makes the row free for
    // the next definition. Freeing the block here as well would release it twice.
    if (config->row != nullptr) {
        MagicObjDef_Free(config->row);
    } else {
        Mem_Free(config->parameters);
    }
    config->row = nullptr;
    config->parameters = nullptr;
}

void MagicObjConfig_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = magicobjconfig_params; }

void MagicObjConfigContainer_Create(QTask* task, void*) {
    MagicObjConfigContainer* container = AsContainer(task);
    container->save = 0;
    container->used = 0;
    container->currentMax = 0;
    container->maxAllowed = MAGICOBJDEF_MAX;
    // During a load this is the name of the file being read. A container made at another time,
    // with no name set, starts with an empty one. Names too long for the field are cut.
    std::snprintf(container->fileName, sizeof(container->fileName), "%s",
                  magicobj_configFileName != nullptr ? magicobj_configFileName : "");
}

/*
MagicObjConfigContainer_UpdateInternalData: the counts of the definition
table; a pressed Save writes the container to the file it came from (and
is released, so that the next edit does not write again).
*/
void MagicObjConfigContainer_UpdateInternalData(QTask* task, void*) {
    MagicObjConfigContainer* container = AsContainer(task);
    // Freed rows stay in the table with an empty name, so the two counts can differ: with five
    // rows of which two are freed, used is 3 and currentMax is 5.
    int used = 0;
    for (int i = 0; i < MagicObjDef_GetCount(); i++) {
        used += MagicObjDef_Get(i)->name[0] != '\0' ? 1 : 0;
    }
    container->used = used;
    container->currentMax = MagicObjDef_GetCount();
    container->fileName[sizeof(container->fileName) - 1] = '\0';
    if (container->save && container->fileName[0] != '\0') {
        // Released before the write, so the container is already back in its resting state while
        // it is being saved.
        container->save = 0;
        MagicObjConfigContainer_Save(task, container->fileName);
    }
}

void MagicObjConfigContainer_GetParameterList(QTask*, void* data) {
    *static_cast<ParamList**>(data) = magicobjconfig_containerParams;
}

}  // namespace

// Keeps the pointer only. MagicObjConfigContainer_Load sets it before the file runs and clears it
// afterwards.
void MagicObj_SetConfigFileName(const char* name) { magicobj_configFileName = name; }
const char* MagicObj_GetConfigFileName() { return magicobj_configFileName; }

// Lets other types offer their script constant as a TaskType choice, before or after
// MagicObjConfig_Register. MagicObjConfig_Unregister frees the list, so such choices must be added
// again after it.
void MagicObjConfig_AddTaskTypeChoice(const char* constantName) {
    MagicObjConfig_InitChoices();
    Enumeration_AddPattern(&magicobjconfig_choices, constantName);
}

// Takes ownership of the new block and frees the old one. The new block must not be the current
// one, because that is released before the new pointer is stored.
void MagicObjConfig_ReplaceBlock(MagicObjConfig* config, void* block) {
    MagicObjConfig_ForgetLostRow(config);
    if (config->row != nullptr) {
        Mem_Free(config->row->parameters);
        // Row and configuration must change together. If only one pointer changed,
        // MagicObjConfig_OwnsRow would fail and the configuration would drop its row as lost.
        config->row->parameters = block;
    } else {
        Mem_Free(config->parameters);
    }
    config->parameters = block;
}

void MagicObjConfigContainer_Register() {
    MagicObjConfigContainer_Type = TaskType_Create(0, int32_t(sizeof(MagicObjConfigContainer)),
                                                   "MagicObjConfigContainer", QTask_GetTypeID());
    uint16_t type = MagicObjConfigContainer_Type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, MagicObjConfigContainer_Create);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, QTask_Nothing);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), MagicObjConfigContainer_UpdateInternalData);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), MagicObjConfigContainer_GetParameterList);
    TaskType_SetAllowSaveAll(type);
    // Each entry reads and writes the task's memory at the given offset, so its parameter type
    // must match the field's type when either is changed.
    ParamList* list = ParamList_Create(4);
    ParamList_Add(list, "Save", ParamType_GetPushButton(), int(offsetof(MagicObjConfigContainer, save)),
                  MAGICOBJCONFIG_SHOWN_ONLY, nullptr);
    ParamList_Add(list, "Current used magic object types.", ParamType_GetInt32(),
                  int(offsetof(MagicObjConfigContainer, used)), MAGICOBJCONFIG_SHOWN_ONLY, nullptr);
    ParamList_Add(list, "Current max magic object types.", ParamType_GetInt32(),
                  int(offsetof(MagicObjConfigContainer, currentMax)), MAGICOBJCONFIG_SHOWN_ONLY, nullptr);
    ParamList_Add(list, "Max allowed magic object types.", ParamType_GetInt32(),
                  int(offsetof(MagicObjConfigContainer, maxAllowed)), MAGICOBJCONFIG_SHOWN_ONLY, nullptr);
    magicobjconfig_containerParams = list;
}

void MagicObjConfigContainer_Unregister() {
    ParamList_Free(magicobjconfig_containerParams);
    magicobjconfig_containerParams = nullptr;
    TaskType_DeleteAndClear(&MagicObjConfigContainer_Type);
}

// The tag item event is created here, so a type that wants to answer it can bind its handler only
// after this call.
void MagicObjConfig_Register() {
    MagicObjConfig_Type = TaskType_Create(0, int32_t(sizeof(MagicObjConfig)), "MagicObjConfig", QTask_GetTypeID());
    MagicObjUpdateTagItems_Event = TaskEvent_Create(QTask_GetTypeID(), "MagicObjUpdateTagItems");
    uint16_t type = MagicObjConfig_Type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, MagicObjConfig_Create);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, MagicObjConfig_Delete);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), MagicObjConfig_UpdateInternalData);
    TaskType_SetHandlerNoArg(type, QTask_GetUpdateInternalDataAfterLoadEvent(), MagicObjConfig_AfterLoad);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), MagicObjConfig_GetParameterList);
    TaskType_SetAllowSaveAll(type);
    MagicObjConfig_InitChoices();
    // The choices are given as names of script constants, the first of which MagicObj_Register
    // defines.
    for (const char* name : {"TASKTYPE_MAGICOBJ", "TASKTYPE_BONEMAGICOBJ", "TASKTYPE_SHADOWVOLUME",
                             "TASKTYPE_HUMANSHADOW"}) {
        Enumeration_AddPattern(&magicobjconfig_choices, name);
    }
    ParamList* list = ParamList_Create(3);
    ParamList_Add(list, "Name", ParamType_GetString16(), int(offsetof(MagicObjConfig, name)), MAGICOBJCONFIG_SAVED,
                  nullptr);
    ParamList_Add(list, "Model", ParamType_GetString16(), int(offsetof(MagicObjConfig, model)), MAGICOBJCONFIG_SAVED,
                  nullptr);
    ParamList_Add(list, "TaskType", EnumParam_GetInt32Type(), int(offsetof(MagicObjConfig, taskType)),
                  MAGICOBJCONFIG_SAVED, &magicobjconfig_choices);
    magicobjconfig_params = list;
}

void MagicObjConfig_Unregister() {
    ParamList_Free(magicobjconfig_params);
    magicobjconfig_params = nullptr;
    // Clearing the flag lets a later registration build the list anew instead of using the freed
    // one.
    if (magicobjconfig_choicesReady) {
        Enumeration_Free(&magicobjconfig_choices);
        magicobjconfig_choicesReady = false;
    }
    TaskType_DeleteAndClear(&MagicObjConfig_Type);
    TaskEvent_DeleteAndClear(&MagicObjUpdateTagItems_Event);
}

/*
MagicObjConfigContainer_Load: the file runs with its name as the current
configuration file name, so that the container it makes records it; the
level ids of the loaded tree are not kept as defined ones.
*/
QTask* MagicObjConfigContainer_Load(const char* fileName, QTask* parent) {
    MagicObj_SetConfigFileName(fileName);
    QTask* task = Task_LoadObjectFile(fileName, parent, 0);
    // The loader answers the first task it made, which may lie deep in the tree: take its top.
    while (task != nullptr && task->parent != parent && task->parent != nullptr) {
        task = task->parent;
    }
    // A load that yields no task still gives the caller an empty container, which can be filled
    // and saved under this name.
    if (task == nullptr) {
        task = Task_Create(MagicObjConfigContainer_Type, parent, nullptr);
    }
    // The top task of a file may be of another type, and writing fileName into it through the cast
    // would overwrite unrelated memory.
    if (task != nullptr && TaskType_IsA(task->type, MagicObjConfigContainer_Type)) {
        std::snprintf(AsContainer(task)->fileName, sizeof(AsContainer(task)->fileName), "%s", fileName);
    }
    LevelQTaskID_ClearDefined(task);
    // Cleared only after the fallback container is made, since its Create handler reads the name
    // too. Left set, the pointer could outlive the caller's string.
    MagicObj_SetConfigFileName(nullptr);
    return task;
}

// Serves direct callers as well as the container's Save button, and hands back the writer's result
// unchanged.
int MagicObjConfigContainer_Save(QTask* container, const char* fileName) {
    return Task_SaveObjectFile(fileName, container, 1, 0);
}
