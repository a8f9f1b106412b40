// Saved task state files: the DefineTaskState native and the runners of
// state scripts.
#pragma once

struct QTask;
struct ScriptProgram;

// --- Registration (a start-up row beside the saved-state events) ----------------
void Serialize_RegisterNatives();
void Serialize_RemoveNatives();

// --- Reading -------------------------------------------------------------------
// Loads and runs a state file restricted (below), then sends DeSerializeDone
// to the task's tree.
void Serialize_DeSerialize(const char* fileName, QTask* task);
// The same for a state script already loaded.
void Serialize_RunLoaded(ScriptProgram* script, QTask* task);

// Runs a state script with only the names a state file needs (constants,
// DefineTaskState, SaveGameInfo, BreakScript) visible to it.
void Serialize_BeginRestricted();
void Serialize_EndRestricted();
