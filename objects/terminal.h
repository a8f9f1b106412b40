// Terminal: a computer the player hacks. He stands before its keyboard
// (magic vertex 1 of its model), types for "Hack Time (s)" while
// "Activate Sound" plays, and the terminal counts as hacked from the step
// after the completion on ("%s.isHacked", with "%s.isHackedThisTick" set
// for that one step). It is an exploding object: shot up, it explodes and
// is no longer active. The timing of the hack is the player's; the
// terminal says whether and from where it can be used, shows "%s.isInUse"
// while he works on it (until two steps after his last Activate) and
// applies a completion on its next step. It is the base of the alarm and
// camera controls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/levelid.h"
#include "core/mathlib.h"
#include "core/qtask.h"
#include "objects/explodeobject.h"

constexpr int TERMINAL_NAME_SIZE = 32;
constexpr float TERMINAL_DEFAULT_HACK_TIME = 4.0f;
// The activation kind a terminal answers to GetActivate.
constexpr int32_t TERMINAL_ACTIVATE_KIND = 4;

struct Terminal {
    ExplodeObject explode;                      // the exploding object's parameters and state
    LevelExpression active;                     // "Active": usable while non-zero (always when empty)
    float hackTime;                             // "Hack Time (s)"
    char activateSound[TERMINAL_NAME_SIZE];     // "Activate Sound"
    uint8_t isSymbolsRegistered;                // the variables below are registered
    char symbolPrefix[QTASK_UNIQUE_NAME_SIZE];  // under this name
    uint8_t isInUse;                            // "%s.isInUse"
    uint8_t isLastInUse;                        // "%s.isLastInUse"
    int32_t nLastInUseTick;                     // level-flow step of the last Activate
    int32_t completionRequest;                  // a completion waits for the next Run
    uint8_t isActive;                           // "%s.isActive"
    uint8_t isHacked;                           // "%s.isHacked"
    uint8_t isHackedThisTick;                   // "%s.isHackedThisTick"
    int32_t nHackedThisFrameTick;               // level-flow step of the completion
    int32_t nClientID;                          // "%s.nClientID": who completed it (0 the local player)
};

extern uint16_t Terminal_Type;
void Terminal_Register();
void Terminal_Unregister();

// The terminal a task is (also a derived control), NULL for any other task.
Terminal* Terminal_FromTask(QTask* task);
// Asks for the completion of the hack by a client (0 the local player); it
// takes effect on the terminal's next Run. Nothing for what is no terminal.
void Terminal_SetHacked(QTask* terminal, int32_t clientId);
// "Hack Time (s)"; 0 for what is no terminal.
float Terminal_GetHackTime(QTask* terminal);
// "Activate Sound"; NULL for what is no terminal.
const char* Terminal_GetActivateSound(QTask* terminal);
// The saved-state list (a derived control extends it).
ParamList* Terminal_GetSavedList();

// --- Shared by the timed-action objects (terminals and GenericTBA) ------------------
// The step the marks are stamped with: the level flow's tick, the flow's
// step count while there is no level flow.
int32_t TimedAction_CurrentStep();
// Magic vertex 1 of the object's model (its position without one), moved by
// an offset in metres along the object's axes when one is given.
Vec3d TimedAction_ActivationPoint(QTask* object, const double* offsetMetres);
// The offer to the activation search (data: its HumanActivateQuery): from
// in front of the point along the object's y axis and less than 0.75 m to
// its side, then through the view cone, narrowing the query's limit.
void TimedAction_Offer(QTask* object, void* data, const Vec3d* point);
// Activate: marks the object in use at the current step.
void TimedAction_MarkInUse(uint8_t* isInUse, int32_t* lastInUseTick);
// The lapse of the in-use mark two steps after the last Activate; until
// then the last-in-use flag follows it.
void TimedAction_UpdateInUse(uint8_t* isInUse, uint8_t* isLastInUse, int32_t lastInUseTick);
// The "Active" expression's value truncated to 8 bits, or `current` when
// it did not compile (or is empty).
uint8_t TimedAction_ActiveValue(LevelExpression* expression, QTask* owner, uint8_t current);
// A per-instance variable "<unique name><suffix>" of 1 or 4 bytes.
constexpr int TIMEDACTION_MAX_VARIABLES = 8;
struct TimedActionVariable {
    const char* suffix;
    void* storage;
    int32_t size;
};
// RegisterLevelScriptSymbols (publish) and RemoveLevelScriptSymbols: the
// exploding object's handler first, then the type's own variables, once.
// `prefix` (QTASK_UNIQUE_NAME_SIZE) keeps the name they were published under.
void TimedAction_Symbols(QTask* task, uint16_t type, uint8_t* registered, char* prefix, const TimedActionVariable* variables,
                         int count, bool publish);
// The explosion of a terminal (and, without its fireballs, of a GenericTBA):
// sound "explo_02_m", capacity 1, radius and falloff 0.5 m, damage 1, no
// delay, 5 fragments, 4 fireballs.
void TimedAction_SetExplosion(QTask* object);
// The activation handlers (EvaluateActivate, GetActivate, Activate) and the
// answer of the object-file writer (the task and its children).
void TimedAction_SetActivationHandlers(uint16_t type, QTaskHandler evaluate, QTaskHandler getActivate,
                                       QTaskHandler activate);
// A saved-state list: the exploding object's, then one entry a row (a flag
// as bool8, a count as Int32).
struct TimedActionSavedRow {
    const char* name;
    bool flag;
    size_t offset;
};
ParamList* TimedAction_BuildSavedList(const TimedActionSavedRow* rows, int count);
void TimedAction_JoinActivationList(QTask* task);
void TimedAction_LeaveActivationList(QTask* task);
