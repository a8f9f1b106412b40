// Sub-levels: a part of a level kept in an object file of its own. Applying
// the parameters runs the file with the sub-level as the parent of the tasks
// it creates, replacing whatever an earlier run made; the level's object
// file keeps the sub-level line only, as its children come back from the
// sub-level file.
#pragma once

#include <cstdint>

#include "core/qtask.h"

constexpr int SUBLEVEL_FILENAME_SIZE = 256;
// Sub-levels nest at most this deep (a sub-level file that names others).
constexpr int SUBLEVEL_MAX_NESTING = 8;

struct SubLevel {
    QTask task;
    char fileName[SUBLEVEL_FILENAME_SIZE];
    // Set while a file read from an object file waits for the end of that
    // file's load (its declarations must not be cleared under it).
    uint8_t loadPending;
};

extern uint16_t SubLevel_Type;

uint16_t SubLevel_GetTypeID();
SubLevel* SubLevel_FromTask(QTask* task);
// Deletes the children and runs the named file again (the apply step).
void SubLevel_Load(QTask* task);

void SubLevel_Register();
void SubLevel_Unregister();
