// Temporary stand-ins for engine-core functions whose own modules are being
// built beside this one (object files and the base task types). Each goes
// when its module lands.
#pragma once

#include <cstdint>

struct QTask;

// Object files.
QTask* Task_LoadObjectFile(const char* name, QTask* parent, int createFirst);

// The core registration of the task system: the task events that object
// files, saved states and level ids use, parameter events 6 and 7, the
// built-in parameter types and the tables of notes and id ranges. The base
// task types and the object-file natives come with their own module.
void QTask_RegisterCore();
void QTask_UnregisterCore();
uint16_t QTask_GetPrintQTaskInfoEvent();
uint16_t QTask_GetUniqueQTaskNameEvent();
uint16_t QTask_GetSaveTaskEvent();
uint16_t QTask_GetAllowSaveTaskEvent();
uint16_t QTask_GetLevelQTaskRangeEvent();
uint16_t QTask_GetRegisterLevelScriptSymbolsEvent();
uint16_t QTask_GetRemoveLevelScriptSymbolsEvent();
uint16_t QTask_GetUpdateInternalDataAfterLoadEvent();
