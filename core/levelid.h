// Level task ids, unique task names, task notes and level expressions.
//
// Tasks of a level are addressed by number: object files give each placed
// task a level task id, saved states address tasks by an ancestor's id, and
// level scripts name a task by its unique name, which ends in its id. A
// level expression is a text attached to a task that may name the task
// itself ("this.") and other tasks by their unique names; it is compiled
// once and compiled again whenever a task it names has gone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/list.h"
#include "core/qtask.h"

struct ScriptExprNode;

constexpr int LEVELQTASKID_COUNT = 4096;
constexpr int LEVELQTASKID_MAX_RANGES = 16;
constexpr int QTASKNOTE_BUCKETS = 251;
constexpr int QTASK_UNIQUE_NAME_SIZE = 64;
constexpr int LEVELEXPRESSION_MAX_REFS = 16;

// An id range declared for a task type: [first, end).
struct LevelQTaskRange {
    ListNode node;
    uint16_t type;
    int32_t first;
    int32_t end;
};

// The answer of GetLevelQTaskRange.
struct LevelQTaskRangeAnswer {
    LevelQTaskRange* ranges[LEVELQTASKID_MAX_RANGES];
    int32_t count;
};

// --- Start and end -----------------------------------------------------------
// Empties the id table (without releasing: the reference pool may be new),
// the range list and the note table.
void LevelQTaskID_Init();
// Frees the range records and releases the references of all ids.
void LevelQTaskID_Quit();

// --- Ids -----------------------------------------------------------------------
QTask* LevelQTaskID_GetTask(int id);
int LevelQTaskID_Find(QTask* task);
int LevelQTaskID_FindDefined(QTask* task);
int LevelQTaskID_IsDefined(int id);
void LevelQTaskID_ClearDefinedFlag(int id);
void LevelQTaskID_ClearDefined(QTask* task);
// Clears the defined flags of all ids.
void LevelQTaskID_ClearAllDefined();
// Clears the defined flag of every id whose task is gone.
void LevelQTaskID_ClearDeletedDefined();
// Binds the id to the task. An id outside 0 to 4095 is refused with a
// warning and 0 is returned; 1 otherwise.
int LevelQTaskID_Define(QTask* task, int id);
// The same for an id read from a file: -1 (no id) does nothing, and the
// refusal of an id outside the table names the file and line.
int LevelQTaskID_DefineAt(QTask* task, int id, const char* fileName, int line);
// The id of an object-file statement: like LevelQTaskID_DefineAt, but the id
// is taken from whichever task holds it. `load` tells loads apart (0 outside
// any): an id given twice in one load is reported with both lines, and the
// later task takes it. 1 when the task now holds an id.
int LevelQTaskID_DefineFromFile(QTask* task, int id, const char* fileName, int line, uint32_t load);
int LevelQTaskID_Allocate(QTask* task);
int LevelQTaskID_AllocateIn(QTask* task, int first, int end, int anywhere);
int LevelQTaskID_FindFree();
void LevelQTaskID_DeclareRange(uint16_t type, int first, int end);
bool LevelQTaskID_IsOutsideRanges(int id);
bool LevelQTaskID_IsAllowed(int id, QTask* task);
// The default GetLevelQTaskRange handler.
void LevelQTaskID_GetRangeDefault(QTask* task, void* data);

// --- Unique names ------------------------------------------------------------------
// Writes the unique name, cut to size - 1 characters.
void QTask_GetUniqueName(QTask* task, char* output, size_t size);
QTask* QTask_FindByUniqueName(const char* name);

// --- Notes ---------------------------------------------------------------------
// A note's weak reference to its task is the note's own node, linked on the
// task's reference list (deleting the task clears it) but not drawn from the
// reference pool: a level file gives a note to each task it names.
struct QTaskNote {
    ListNode node;
    PoolNode task;
    char* text;
};

QTaskNote* QTaskNote_Find(QTask* task);
const char* QTaskNote_GetText(QTask* task);
// Sets (copies) or, with NULL or an empty text, removes a task's note.
void QTaskNote_Set(QTask* task, const char* text);
void QTaskNote_FreeAll();
// Frees the notes whose tasks were deleted.
void QTaskNote_FreeDeleted();

// --- Level expressions -------------------------------------------------------------
struct LevelExpression {
    char* source;            // a VarString field of the task's parameter list
    char* expanded;          // owned; NULL when not compiled
    ScriptExprNode* compiled;
    QTaskRef* references[LEVELEXPRESSION_MAX_REFS];
    int32_t referenceCount;
};

void LevelExpression_Init(LevelExpression* expression);
void LevelExpression_Compile(LevelExpression* expression, QTask* task);
double LevelExpression_Evaluate(LevelExpression* expression, QTask* task);
bool LevelExpression_IsValid(const LevelExpression* expression);
void LevelExpression_CheckReferences(LevelExpression* expression);
void LevelExpression_Free(LevelExpression* expression);
// Builds the expanded text of a source for a task into a new block
// (Mem_Alloc), recording the referenced tasks; exposed for the tools.
char* LevelExpression_Expand(const char* source, QTask* task, QTaskRef** references, int32_t* referenceCount);
