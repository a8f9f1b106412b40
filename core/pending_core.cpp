// Temporary neutral stand-ins for engine-core functions whose modules are
// being built beside this one.
#include "core/pending_core.h"

#include "core/qtask.h"
#include "platform/window.h"

QTask* Task_LoadObjectFile(const char* name, QTask* parent, int createFirst) { return nullptr; }
void LevelQTaskID_ClearDefined(QTask* task) {}
void ParamList_Free(ParamList* list) {}
