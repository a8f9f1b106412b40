// GenericTBA: a timed button action on a level object (a code pad, a valve,
// a data port). The player stands at its activation point (magic vertex 1
// of its model plus "Activate Offset X/Y/Z", in metres along the object's
// axes), plays "Activate Anim" and "Activate Sound" for "Activate Time (s)",
// and the object counts as finished from the step after the completion on
// ("%s.isFinished", with "%s.isFinishedThisTick" set for that one step).
// Its action-menu entry shows the sprite chosen by "Click to select sprite".
// It is an exploding object: an "Explodable" one explodes through the base
// behaviour and keeps its model when finished; any other one shows its
// destroyed model once finished and becomes inactive. The placed-explosive
// spots of the weapons derive from it.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/qtask.h"
#include "objects/explodeobject.h"

constexpr int GENERICTBA_NAME_SIZE = 32;
constexpr float GENERICTBA_DEFAULT_ACTIVATE_TIME = 4.0f;
// The activation kind a timed action answers to GetActivate.
constexpr int32_t GENERICTBA_ACTIVATE_KIND = 10;
// The range of the three offsets ("Activate Offset X" to "Z").
constexpr double GENERICTBA_OFFSET_LIMIT = 20480.0;

struct GenericTBA {
    ExplodeObject explode;                      // the exploding object's parameters and state
    double activateOffset[3];                   // "Activate Offset X/Y/Z" (m, along the object's axes)
    uint8_t isExplodable;                       // "Explodable"
    LevelExpression active;                     // "Active": usable while non-zero (always when empty)
    char activateAnim[GENERICTBA_NAME_SIZE];    // "Activate Anim"
    float activateTime;                         // "Activate Time (s)"
    char* spriteName;                           // "Click to select sprite" (owned)
    char activateSound[GENERICTBA_NAME_SIZE];   // "Activate Sound"
    int32_t spriteIndex;                        // the chosen action sprite; -1 none
    uint8_t isSymbolsRegistered;                // the variables below are registered
    char symbolPrefix[QTASK_UNIQUE_NAME_SIZE];  // under this name
    uint8_t isInUse;                            // "%s.isInUse"
    uint8_t isLastInUse;                        // "%s.isLastInUse"
    int32_t nLastInUseTick;                     // level-flow step of the last Activate
    int32_t completionRequest;                  // a completion waits for the next Run
    uint8_t isActive;                           // "%s.isActive"
    uint8_t isFinished;                         // "%s.isFinished"
    uint8_t isFinishedThisFrame;                // "%s.isFinishedThisTick"
    int32_t nFinishedThisFrameTick;             // level-flow step of the completion
    int32_t nClientID;                          // "%s.nClientID": who completed it (0 the local player)
    int32_t linkedLevelId;                      // a derived spot's task to place; -1 none
};

extern uint16_t GenericTBA_Type;
void GenericTBA_Register();
void GenericTBA_Unregister();

// The object a task is (also a derived spot), NULL for any other task.
GenericTBA* GenericTBA_FromTask(QTask* task);
// Asks for the completion of the action by a client (0 the local player);
// it takes effect on the object's next Run. Nothing for what is no GenericTBA.
void GenericTBA_SetFinished(QTask* object, int32_t clientId);
// "Activate Time (s)"; 0 for what is no GenericTBA.
float GenericTBA_GetActivateTime(QTask* object);
// "Activate Sound" and "Activate Anim"; NULL for what is no GenericTBA.
const char* GenericTBA_GetActivateSound(QTask* object);
const char* GenericTBA_GetActivateAnim(QTask* object);
// The index of a "Click to select sprite" name among the action sprites
// (exact comparison), -1 for any other name.
int32_t GenericTBA_FindSprite(const char* name);
// The parameter and saved-state lists (a derived spot extends them).
ParamList* GenericTBA_GetParameterList();
ParamList* GenericTBA_GetSavedList();
