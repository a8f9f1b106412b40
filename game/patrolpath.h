// Patrol paths: ordered lists of commands (walk to a node, wait, look, play
// an animation ...) that level designers attach to AI soldiers and
// vehicles. A PatrolPath task holds PatrolPathCommand children and is found
// by its level task id; a cursor owned by its user walks the commands, with
// END commands as loop markers.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/list.h"
#include "core/qtask.h"
#include "world/qobj.h"

// Commands (script constants of the same names).
enum : int32_t {
    PATROLPATHCOMMAND_NONE = -1,
    PATROLPATHCOMMAND_ANIMATION = 0,
    PATROLPATHCOMMAND_DELAY = 1,
    PATROLPATHCOMMAND_WALKTO = 2,
    PATROLPATHCOMMAND_RUNTO = 3,
    PATROLPATHCOMMAND_CROUCH = 4,
    PATROLPATHCOMMAND_LOOKATNODE = 5,
    PATROLPATHCOMMAND_END = 6,
    PATROLPATHCOMMAND_QUIT = 7,
    PATROLPATHCOMMAND_SETSPEED = 8,
    PATROLPATHCOMMAND_WAIT_FOR_PERSON = 9,
    PATROLPATHCOMMAND_WAIT_FOR_EXPRESSION = 10,
    PATROLPATHCOMMAND_SET_UPPERBODY_ANIM = 11,
};
constexpr int32_t PATROLPATHCOMMAND_LAST = PATROLPATHCOMMAND_SET_UPPERBODY_ANIM;
constexpr int PATROLPATHCOMMAND_TEXT_SIZE = 32;

struct PatrolPathCommand {
    QTask task;
    int32_t nodeId;                 // "eNodeId"
    int32_t command;                // "Command": -1 to 11
    int32_t parameter;              // "Command Parameter"
    LevelExpression expression;     // "Command Expression"
    char text[PATROLPATHCOMMAND_TEXT_SIZE];  // "Command Text"
};

struct PatrolPath {
    DynCubeObj base;
    ListNode node;         // in the list of known paths
    int32_t levelId;       // -1 until known
    int32_t commandCount;  // PatrolPathCommand children
    uint8_t listed;
};

// The walker's record, owned by its user.
struct PatrolPathCursor {
    PatrolPath* path;               // NULL: no path
    PatrolPathCommand* current;
    PatrolPathCommand* loopMarker;  // the last END passed; NULL before one
    uint8_t byte0;                  // 0 at start
    uint8_t byte1;                  // 1 at start
    int32_t user[4];                // the user's own bookkeeping; -1 at start
};

extern uint16_t PatrolPath_Type;
extern uint16_t PatrolPathCommand_Type;
void PatrolPath_Register();
void PatrolPathCommand_Register();
void PatrolPathCommand_Unregister();
// The shutdown list's step: the path type goes.
void PatrolPath_DeleteType();

// Places the cursor on the path with the level task id at the command of
// the start index (counted from 0). An unknown or empty path leaves the
// cursor's path NULL.
void PatrolPath_Start(PatrolPathCursor* cursor, int32_t pathId, int32_t startIndex);
// Moves the cursor on: the new current command, or NULL when it did not move.
PatrolPathCommand* PatrolPath_NextCommand(PatrolPathCursor* cursor);
// The path with the level task id among the known paths, or NULL.
PatrolPath* PatrolPath_Find(int32_t pathId);

// True when the command expression is valid and its value, converted to an
// integer and narrowed to 8 bits, is not 0.
bool PatrolPathCommand_TestCondition(PatrolPathCommand* command);
int32_t PatrolPathCommand_GetCommand(const PatrolPathCommand* command);
int32_t PatrolPathCommand_GetParameter(const PatrolPathCommand* command);
int32_t PatrolPathCommand_GetNodeId(const PatrolPathCommand* command);
const char* PatrolPathCommand_GetText(const PatrolPathCommand* command);
