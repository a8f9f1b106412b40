// Humans: the state machine record of a human. Every Human keeps its
// movement machine in the field `State`; the player keeps a second one (the
// weapon-handling machine) in `Action`. A record holds the signal function
// that computes the step's signal bits, the enter and leave tables indexed by
// state number, the current state and handler, and up to twenty detectors of
// timed patterns of signal bits (double taps and the like).
#pragma once

#include <cstdint>

struct QTask;
struct StateRecord;

// An operation of a machine: the signal function, an enter, leave or update handler.
using StateRecordFn = void (*)(StateRecord* record, QTask* human);

constexpr int STATERECORD_MAX_SEQUENCES = 20;
constexpr int STATERECORD_WORK_SIZE = 2 * STATERECORD_MAX_SEQUENCES;  // {progress, countdown} per detector

// Modes of a detector step.
constexpr int32_t STATESEQUENCE_NONE_SET = 0;  // none of the mask's bits set
constexpr int32_t STATESEQUENCE_ALL_SET = 1;   // all of the mask's bits set

// One step of a detector: what the signal bits must show, and the steps
// allowed for it to match once the previous step matched (low byte only).
struct StateSequenceStep {
    int32_t mode;
    int32_t window;
    int32_t mask;
};

// A detector of a timed pattern of signal bits.
struct StateSequence {
    int32_t stepCount;
    const StateSequenceStep* steps;
};

struct StateRecord {
    StateRecordFn signal;                 // computes bStateSignal; called first by the step
    const StateRecordFn* enterTable;      // by state number; null for numbers that are not states
    const StateRecordFn* leaveTable;      // by state number; null entries: nothing to do (may be null)
    int32_t bStateSignal;
    int32_t nStatePreviousState;          // -1 at start
    int32_t nStateState;
    StateRecordFn handler;                // called once each step
    int32_t nStateSequence;               // detectors, 0..20
    int32_t nStateCompletedSequence;      // detector completed in this step, -1 none
    const StateSequence* sequenceTable;
    uint8_t atStateSequenceWork[STATERECORD_WORK_SIZE];
    int32_t nStateCount;                  // entries of the enter and leave tables (not saved)
    int32_t nSequenceTableSize;           // entries of the sequence table (not saved)
};

// Sets a record up: tables of `stateCount` entries, start state `startState`
// (its enter handler becomes the current handler without being called, so the
// first step runs it), signals 0, previous state -1, completed -1, work bytes
// zero. Refuses (false, with a message naming the count or state, the record
// left empty) more than 20 detectors, a negative count, a start state outside
// the table or one without an enter handler.
bool StateRecord_Init(StateRecord* record, StateRecordFn signal, const StateRecordFn* enterTable,
                      const StateRecordFn* leaveTable, int32_t stateCount, int32_t startState,
                      const StateSequence* sequences, int32_t sequenceCount);

// One step of a machine: remember the previous step's signals, call the
// signal function, run the detectors on the remembered signals, call the
// current handler.
void StateRecord_Step(StateRecord* record, QTask* human);

// Change of state: the old state's leave handler, then the new state's enter
// handler becomes the current handler and is called at once. A state outside
// the table or without an enter handler is a fatal error naming it.
void StateRecord_SetState(StateRecord* record, QTask* human, int32_t state);

// Sets the handler that runs from the next step on (enter handlers call it
// with their state's update handler).
inline void StateRecord_SetHandler(StateRecord* record, StateRecordFn handler) { record->handler = handler; }

struct ParamList;
// Adds the saved fields of a record (the five int32 fields and the 40 work
// bytes, offsets within the record) to `list`: the description both
// machines are published with.
void StateRecord_AddSavedFields(ParamList* list, uint8_t flags);
