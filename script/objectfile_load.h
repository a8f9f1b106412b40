// Object files: the loader that runs one under a parent task through the
// script machine, and the level loaders.
#pragma once

#include <cstddef>
#include <cstdint>

struct QTask;

// --- Registration (a start-up row beside the core types) ---------------------
void ObjectFile_RegisterNatives();
void ObjectFile_RemoveNatives();
void ObjectFile_ClearAllDeclarations();
// The number of parameters declared for a task type.
int ObjectFile_GetDeclarationCount(uint16_t type);

// --- Loading -------------------------------------------------------------------
// 1 while an object file's statements run (their after-load events still to come).
int ObjectFile_IsLoading();
// While a statement of an object file runs: the file and the statement's line
// (0 when a compiled image keeps no lines), for a task's warnings about its
// values; returns 0, with "" and 0, outside a load.
int ObjectFile_GetLoadPlace(const char** file, int* line);
QTask* Task_LoadObjectFile(const char* name, QTask* parent, int createFirst);
// As Task_LoadObjectFile, but for files the program cannot vouch for (saved
// state): a statement naming an unknown task type, or one with too few
// values, makes nothing and the load goes on. The first such fault is
// described in `fault` (file and line); it is left empty when there was none.
QTask* Task_LoadObjectFileNoFail(const char* name, QTask* parent, int createFirst, char* fault, size_t faultSize);
void Level_Load(const char* name, int32_t ticksPerSecond);
void Level_LoadObjects(const char* directory, int32_t ticksPerSecond);
void Level_LoadFile(const char* name, int32_t ticksPerSecond);
void Task_SetUseLevelQTaskIDs(int flag);
// With the flag set, each task keeps the note its Task_New statement gives
// (QTaskNote), so that a tool writing the tree back writes the notes it
// read. Off by default: the game keeps no notes. The note is kept once the
// task's values are applied, so it changes nothing the load does.
void ObjectFile_SetKeepNotes(int flag);
void Task_SetLoaderState(const char* fileName, int reading, int line, int createFirst);

