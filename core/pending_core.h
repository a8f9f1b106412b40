// Temporary stand-ins for engine-core functions whose own modules are being
// built beside this one (object files, level ids, parameter lists). Each
// goes when its module lands; the bodies are neutral.
#pragma once

#include <cstdint>

struct QTask;
struct ParamList;

// Object files, level ids and parameter lists.
QTask* Task_LoadObjectFile(const char* name, QTask* parent, int createFirst);
void LevelQTaskID_ClearDefined(QTask* task);
void ParamList_Free(ParamList* list);
