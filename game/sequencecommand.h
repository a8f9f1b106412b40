// Sequences of level commands: the SequenceCommand children of one parent
// form a sequence whose first one, the leader, keeps a cursor on the
// command being run. Each step the cursor's command runs its actions while
// its run condition holds; SequenceCommand_SetCommand moves the cursor on,
// jumps or stops the sequence for good.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/qtask.h"

// Script constants of SequenceCommand_SetCommand.
constexpr int32_t SEQUENCECOMMAND_NEXT = -2;
constexpr int32_t SEQUENCECOMMAND_STOP = -1;

struct SequenceCommand {
    QTask task;
    LevelExpression isRunExpr;  // "IsRun Expression"
    LevelExpression runExpr;    // "Run Expression"
    LevelExpression isNextExpr; // "IsNext Expression"
    LevelExpression nextExpr;   // "Next Expression"
    QTaskRef* cursor;           // leader only: the command being run ("ptQTaskRef"); NULL: the leader itself
    int8_t stopped;             // leader only: stopped for good ("isExploded")
};

extern uint16_t SequenceCommand_Type;
extern uint16_t RunSequenceCommand_Event;
void SequenceCommand_Register();
void SequenceCommand_Unregister();

// The leader of a command: the first SequenceCommand child of its parent
// (the command itself without a parent).
SequenceCommand* SequenceCommand_GetLeader(SequenceCommand* command);
// The command the leader's cursor names (the leader itself when empty or gone).
SequenceCommand* SequenceCommand_GetCurrent(SequenceCommand* leader);
