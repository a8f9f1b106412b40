// Magic-object configurations: MagicObjConfig tasks, kept in object files
// under a MagicObjConfigContainer, each register one definition (name,
// model, task type, the type's parameter block built from the
// configuration's tag items) so that the editor can change them; and the
// two containers the start-up loads ("magicobjconfig.qsc" and
// "editormagicobjconfig.qsc").
#pragma once

#include <cstdint>

#include "core/qtask.h"

struct MagicObjDef;

constexpr int MAGICOBJCONFIG_FILE_NAME_SIZE = 256;

struct MagicObjConfig {
    QTask task;
    char name[16];
    char model[16];
    MagicObjDef* row;       // the definition row it registered, or NULL
    int32_t taskType;       // read and written as an enumerated Int32
    void* parameters;       // the type's block; the row owns it once registered
    char registeredName[16];  // the name the row was registered under
};

struct MagicObjConfigContainer {
    QTask task;
    uint8_t save;           // push button: write the container to its file
    int32_t maxAllowed;     // 1024
    int32_t used;           // rows with a name
    int32_t currentMax;     // the row count
    char fileName[MAGICOBJCONFIG_FILE_NAME_SIZE];
};

// MagicObjUpdateTagItems data: the type rebuilds the configuration's block from its tag items.
struct MagicObjTagItemsMessage {
    MagicObjConfig* config;
    MagicObjConfig* same;
};

extern uint16_t MagicObjConfig_Type;
extern uint16_t MagicObjConfigContainer_Type;
extern uint16_t MagicObjUpdateTagItems_Event;

void MagicObjConfigContainer_Register();
void MagicObjConfigContainer_Unregister();
// The type, its parameter list (Name, Model, TaskType) and MagicObjUpdateTagItems.
void MagicObjConfig_Register();
void MagicObjConfig_Unregister();
// Adds a script constant to the choices of TaskType (types derived from MagicObj call it when they register).
void MagicObjConfig_AddTaskTypeChoice(const char* constantName);
// Gives the configuration a new block, releasing its old one (and keeping its row's pointer right).
void MagicObjConfig_ReplaceBlock(MagicObjConfig* config, void* block);

// The name of the configuration object file being run (NULL: none).
void MagicObj_SetConfigFileName(const char* name);
const char* MagicObj_GetConfigFileName();

// Runs an object file of configurations under `parent` (an empty container
// when it yields nothing); the container records the file name.
QTask* MagicObjConfigContainer_Load(const char* fileName, QTask* parent);
// Writes the container and its configurations to the object file; 1 on success.
int MagicObjConfigContainer_Save(QTask* container, const char* fileName);
