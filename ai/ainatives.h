// The natives an AI script calls: the AIFunction_ natives that read the
// current event, set the brain's configuration and state or compute values,
// and the registration of every AI native (the AIAction_ natives of each
// group of actions included). Every native acts on the brain of the current
// script run (AIScript_Context) and does nothing outside one.
//
// The helpers below are what an AIAction_ native needs: the run's brain and
// event, the argument-count rule, its arguments, seconds in steps, and
// taking and pushing an argument record.
#pragma once

#include <cstdint>

#include "ai/actionstack.h"
#include "ai/aievent.h"
#include "core/mathlib.h"
#include "script/script_symbols.h"

struct HumanAI;

// Steps a second of game time.
constexpr double AINATIVES_STEPS_PER_SECOND = 30.0;
// World units a metre.
constexpr double AINATIVES_UNITS_PER_METRE = 4096.0;
// Radians a degree, as the AI settings convert them.
constexpr double AINATIVES_RADIANS_PER_DEGREE = 0.0174533;
// Characters kept of a text argument (a name of 32 characters with its end).
constexpr int AINATIVES_TEXT_SIZE = 32;

// --- Registration ---------------------------------------------------------------------------
// Every AI native: the AIFunction_ natives, AIAction_CallForBackup and the
// AIAction_ natives of the movement, combat and reaction groups.
void AINatives_Register();
void AINatives_Unregister();
// How many natives AINatives_Register registered itself (the groups' not counted).
int AINatives_GetOwnCount();

// --- What an action native needs ---------------------------------------------------------------
// The brain of the current script run, NULL outside a run.
HumanAI* AINatives_CurrentAI();
// The current event (the first entry of the queue being handled), NULL none.
HumanAIQueuedEvent* AINatives_CurrentEvent();
// The start of a native: the run's brain when the call has exactly `count`
// arguments, else NULL (a call with another count does nothing). The result
// is set to 0 in every case.
HumanAI* AINatives_Begin(ScriptValue* result, ScriptCallContext* ctx, int count);
// Seconds of game time in steps: trunc(30 x seconds), within the int32 range.
int32_t AINatives_SecondsToSteps(double seconds);
// Arguments, read in order (the tree interpreter evaluates each as it is read).
int32_t AINatives_IntArg(int index, ScriptCallContext* ctx);
double AINatives_RealArg(int index, ScriptCallContext* ctx);
// A text argument cut to 31 characters into `out` (AINATIVES_TEXT_SIZE bytes).
void AINatives_TextArg(int index, ScriptCallContext* ctx, char* out);
// The flags argument: the last one of the call.
int32_t AINatives_FlagsArg(ScriptCallContext* ctx);
// A free argument record of the brain, cleared; NULL when none is free (the
// native then pushes nothing).
AIActionRecord* AINatives_TakeRecord(HumanAI* ai);
// Queues the action with its record and flags on the run's pending list.
// False when nothing was queued (the record then went back to the brain).
bool AINatives_Push(AIActionHandler start, AIActionRecord* record, int32_t flags);
// The world position of a node of the brain's navigation graph; false for a
// node outside it (or a brain without graph), whose action then pushes nothing.
bool AINatives_NodePosition(HumanAI* ai, int32_t node, Vec3d* out);
// The record's arguments as an action's layout (which must fit the 56 bytes).
template <typename T>
T* AINatives_Args(AIActionRecord* record) {
    static_assert(sizeof(T) <= sizeof(AIActionRecord::args), "an action's arguments fit its record");
    static_assert(alignof(T) <= 8, "an action's arguments are at most 8-byte aligned");
    return reinterpret_cast<T*>(record->args);
}

// Takes a cleared record of the run's brain, lets `fill` write the action's
// arguments into it and queues the action with the flags. A fill that answers
// false gives the record back and nothing is queued; so does a brain without
// a free record (the fill is not called). True when the action was queued.
template <typename Args, typename Fill>
bool AINatives_PushFilled(AIActionHandler start, int32_t flags, Fill fill) {
    HumanAI* ai = AINatives_CurrentAI();
    AIActionRecord* record = AINatives_TakeRecord(ai);
    if (record == nullptr) return false;
    if (!fill(AINatives_Args<Args>(record))) {
        HumanAI_ReturnActionRecord(ai, record);
        return false;
    }
    return AINatives_Push(start, record, flags);
}

// --- What scripts and tests read back ------------------------------------------------------------
// The idle animation a brain's entries pick for a random fraction in [0, 1)
// (AIFunction_GetAnimationToPlay with that draw), -1 with no entries.
int32_t AINatives_PickAnimation(const HumanAI* ai, double fraction, uint32_t draw);
