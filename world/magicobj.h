// Magic objects: small rigid models that a model object carries at its
// magic points. What each one is comes from a table of named definitions
// (a model, a task type derived from MagicObj and that type's parameter
// block), made by the script function DefineMagicObj or by MagicObjDef_Set.
#pragma once

#include <cstdint>

#include "world/pending.h"

struct ScriptCallContext;

constexpr int MAGICOBJDEF_MAX = 1024;
constexpr int MAGICOBJ_NAME_SIZE = 16;

struct MagicObjDef {
    char name[MAGICOBJ_NAME_SIZE];        // empty: a free row
    char modelName[MAGICOBJ_NAME_SIZE];
    uint16_t taskType;
    void* parameters;                      // the type's block, or NULL
};

// GetParseMagicObjParameters data: the type reads its block from the
// definition's arguments, from index `first` on.
struct MagicObjParseRecord {
    void* block;
    ScriptCallContext* args;
    int32_t first;
};

struct MagicObj {
    RigidDynCubeObj rigid;
    QTask* owner;                          // the object that carries it
    void* parameters;                      // the definition's block
};

extern uint16_t UpdateMagicObj_Event;
extern uint16_t GetParseMagicObjParameters_Event;
extern uint16_t GetMagicObjParameterSize_Event;
extern uint16_t MagicObjEnter_Event;
extern uint16_t SetMagicObjParameters_Event;
extern uint16_t CreateMagicObj_Event;
extern uint16_t MagicObj_Type;

// Creates the five events and binds DefineMagicObj.
void MagicObj_InitEvents();
MagicObjDef* MagicObjDef_Find(const char* name);
// The first free row, else a new row at the end; a full table is fatal.
MagicObjDef* MagicObjDef_Alloc();
void MagicObjDef_Free(MagicObjDef* row);
// Replaces the row of that name (NULL for an empty name).
MagicObjDef* MagicObjDef_Set(const char* name, const char* model, uint16_t taskType, void* block);
// Deletes the five events, then releases every row.
void MagicObjDef_FreeAll();
// Releases every row and empties the table; the events stay.
void MagicObjDef_FreeRows();
int MagicObjDef_GetCount();
MagicObjDef* MagicObjDef_Get(int index);

// The MagicObj type, CreateMagicObj and TASKTYPE_MAGICOBJ.
void MagicObj_Register();
void MagicObj_Unregister();
