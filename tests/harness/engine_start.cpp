// Build support: the shared engine start-up and shut-down lists.
#include "engine_start.h"

#include "core/file.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/resource.h"
#include "script/console_commands.h"
#include "script/debugconsole.h"
#include "script/script_symbols.h"
#include "world/qobj.h"
#include "world/rundelayed.h"

namespace tv {

// Starts each named part after the ones it needs; a part left out is skipped.
void Engine_Start(unsigned parts) {
    if (parts & ENGINE_MEM) {
        Mem_Init();
    }
    if (parts & ENGINE_WARNING_LOG) {
        WarningLog_Init();
    }
    if (parts & ENGINE_FILES) {
        File_Init();
    }
    if (parts & ENGINE_RESOURCES) {
        Resource_Init();
    }
    if (parts & ENGINE_CONSOLES) {
        DebugConsole_Init();
        Console_ClearCommandLists();
    }
    if (parts & ENGINE_SCRIPT) {
        Script_Init();
    }
    if (parts & ENGINE_TASKS) {
        QTask_Init();
    }
    if (parts & ENGINE_OBJECT_LAYER) {
        DynCubeObj_Register();
        QTask_RegisterObjectLayer();
        RunDelayed_Init();
    }
}

// Stops the named parts, the last started first, so that no part outlives
// one it uses; the memory manager goes last and takes every block with it.
void Engine_Stop(unsigned parts) {
    if (parts & ENGINE_OBJECT_LAYER) {
        QTask_UnregisterObjectLayer();
        RunDelayed_Quit();
        DynCubeObj_Unregister();
    }
    if (parts & ENGINE_TASKS) {
        QTask_Quit();
    }
    if (parts & ENGINE_SCRIPT) {
        Script_Quit();
    }
    if (parts & ENGINE_CONSOLES) {
        Console_FreeCommandTables();
        DebugConsole_Quit();
    }
    if (parts & ENGINE_RESOURCES) {
        Resource_Quit();
    }
    if (parts & ENGINE_FILES) {
        File_Quit();
    }
    if (parts & ENGINE_MEM) {
        Mem_FreeAll();
    }
}

}  // namespace tv
