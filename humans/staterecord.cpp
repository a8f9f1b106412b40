// Humans: the state machine record: set-up, the per-step detectors and
// handler call, and the change of state.
#include "humans/staterecord.h"

#include <cstddef>
#include <cstring>

#include "core/param.h"
#include "core/pc_error.h"
#include "core/serialize.h"

/*
StateRecord_Init: fills a record for its owner's create handler. A record
that is refused is left with no tables, no handler and no detectors, so a
step of it does nothing.
*/
bool StateRecord_Init(StateRecord* record, StateRecordFn signal, const StateRecordFn* enterTable,
                      const StateRecordFn* leaveTable, int32_t stateCount, int32_t startState,
                      const StateSequence* sequences, int32_t sequenceCount) {
    std::memset(record, 0, sizeof(*record));
    record->nStatePreviousState = -1;
    record->nStateCompletedSequence = -1;
    if (sequenceCount < 0 || sequenceCount > STATERECORD_MAX_SEQUENCES) {
        PC_Warning("StateRecord: %d input sequences, at most %d are allowed\n", int(sequenceCount),
                   STATERECORD_MAX_SEQUENCES);
        return false;
    }
    if (sequenceCount > 0 && sequences == nullptr) {
        PC_Warning("StateRecord: %d input sequences without a table\n", int(sequenceCount));
        return false;
    }
    for (int32_t i = 0; i < sequenceCount; ++i) {
        if (sequences[i].stepCount <= 0 || sequences[i].stepCount > 255 || sequences[i].steps == nullptr) {
            PC_Warning("StateRecord: input sequence %d has %d steps\n", int(i), int(sequences[i].stepCount));
            return false;
        }
    }
    if (stateCount <= 0 || enterTable == nullptr || startState < 0 || startState >= stateCount ||
        enterTable[startState] == nullptr) {
        PC_Warning("StateRecord: start state %d is not a state of a table of %d\n", int(startState), int(stateCount));
        return false;
    }
    record->signal = signal;
    record->enterTable = enterTable;
    record->leaveTable = leaveTable;
    record->nStateState = startState;
    record->handler = enterTable[startState];
    record->nStateSequence = sequenceCount;
    record->sequenceTable = sequences;
    record->nStateCount = stateCount;
    record->nSequenceTableSize = sequenceCount;
    return true;
}

/*
StateRecord_Step: the detectors test the signals of the previous step (the
bits as they stood before the signal function ran), so a pattern completed
by this step's release is seen by the handler one step later.
*/
void StateRecord_Step(StateRecord* record, QTask* human) {
    const int32_t previous = record->bStateSignal;
    // A loaded state's count is trusted only as far as the record's own table reaches.
    int32_t count = record->nStateSequence;
    if (count > record->nSequenceTableSize) count = record->nSequenceTableSize;
    if (record->signal != nullptr) record->signal(record, human);
    record->nStateCompletedSequence = -1;
    for (int32_t i = 0; i < count && record->sequenceTable != nullptr; ++i) {
        const StateSequence& sequence = record->sequenceTable[i];
        uint8_t& progress = record->atStateSequenceWork[2 * i];
        uint8_t& countdown = record->atStateSequenceWork[2 * i + 1];
        if (progress >= sequence.stepCount) progress = countdown = 0;  // a loaded state from other tables
        const StateSequenceStep& step = sequence.steps[progress];
        const bool allSet = (previous & step.mask) == step.mask;
        const bool noneSet = (previous & step.mask) == 0;
        const bool match = step.mode == STATESEQUENCE_ALL_SET ? allSet : noneSet;
        if (match) {
            ++progress;
            if (progress == sequence.stepCount) {
                record->nStateCompletedSequence = i;
                progress = countdown = 0;
            } else {
                countdown = uint8_t(sequence.steps[progress].window & 0xff);
            }
        } else if (progress != 0) {
            --countdown;
            if (countdown == 0) progress = countdown = 0;
        }
    }
    if (record->handler != nullptr) record->handler(record, human);
}

/*
StateRecord_SetState: the enter handler runs at once, in the same step; an
enter handler that changes state again leaves the record in the last state
set. A number outside the table, or one without an enter handler, stops the
program with its number rather than reading past the tables.
*/
void StateRecord_SetState(StateRecord* record, QTask* human, int32_t state) {
    if (record->enterTable == nullptr || state < 0 || state >= record->nStateCount ||
        record->enterTable[state] == nullptr) {
        PC_Fatal("StateRecord: state %d is not a state (table of %d, current state %d)\n", int(state),
                 int(record->nStateCount), int(record->nStateState));
    }
    const int32_t current = record->nStateState;
    if (record->leaveTable != nullptr && current >= 0 && current < record->nStateCount &&
        record->leaveTable[current] != nullptr) {
        record->leaveTable[current](record, human);
    }
    record->nStatePreviousState = current;
    record->nStateState = state;
    record->handler = record->enterTable[state];
    record->handler(record, human);
}

/*
StateRecord_AddSavedFields: the pointers and the handler are not saved; the
owner re-enters a state after a saved state is read.
*/
void StateRecord_AddSavedFields(ParamList* list, uint8_t flags) {
    const int i32 = ParamType_GetInt32();
    ParamList_Add(list, "bStateSignal", i32, int(offsetof(StateRecord, bStateSignal)), flags, nullptr);
    ParamList_Add(list, "nStateCompletedSequence", i32, int(offsetof(StateRecord, nStateCompletedSequence)), flags,
                  nullptr);
    ParamList_Add(list, "nStatePreviousState", i32, int(offsetof(StateRecord, nStatePreviousState)), flags, nullptr);
    ParamList_Add(list, "nStateSequence", i32, int(offsetof(StateRecord, nStateSequence)), flags, nullptr);
    ParamList_Add(list, "nStateState", i32, int(offsetof(StateRecord, nStateState)), flags, nullptr);
    ParamList_AddSerializeArray(list, "atStateSequenceWork", int(offsetof(StateRecord, atStateSequenceWork)), flags,
                                STATERECORD_WORK_SIZE, 1);
}
