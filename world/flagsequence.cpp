// Flag sequence detector.
#include "world/flagsequence.h"

#include "core/pc_error.h"
#include "core/qtask.h"

static uint16_t flagseq_getStateEvent = QTASK_EVENT_UNDEFINED;
static int32_t flagseq_counter;

int FlagSequence_Init(FlagSequenceRecord* record, const FlagSequenceCallback* callbacks, int32_t tableIndex,
                      FlagSequenceCallback preCallback, uintptr_t userData, int32_t sequenceCount,
                      const FlagSequence* sequences) {
    int accepted = 1;
    // The state table holds FLAGSEQUENCE_MAX_SEQUENCES entries: a larger
    // count would make every evaluation write past it.
    if (sequenceCount < 0 || sequenceCount > FLAGSEQUENCE_MAX_SEQUENCES || (sequenceCount > 0 && sequences == nullptr)) {
        PC_Warning("FlagSequence_Init: %d sequences refused (at most %d)", sequenceCount, FLAGSEQUENCE_MAX_SEQUENCES);
        sequenceCount = 0;
        accepted = 0;
    }
    record->preCallback = preCallback;
    record->callbacks = callbacks;
    record->userData = userData;
    record->flags = 0;
    record->spare = -1;
    record->tableIndex = tableIndex;
    record->postCallback = (callbacks != nullptr && tableIndex >= 0) ? callbacks[tableIndex] : nullptr;
    record->sequenceCount = sequenceCount;
    record->result = -1;
    record->sequences = sequences;
    for (auto& state : record->state) {
        state[0] = state[1] = 0;
    }
    return accepted;
}

/*
FlagSequence_Evaluate: advances every sequence by the flag word as it was
before the pre-callback ran. A met condition moves to the next step (the
last one completes the sequence and resets it); a failed one spends the
step's hold, and a sequence whose hold is spent starts over. A hold of 0
allows no failure (it would otherwise wrap to 255).
*/
void FlagSequence_Evaluate(FlagSequenceRecord* record, void* owner) {
    uint32_t flags = record->flags;
    int32_t count = record->sequenceCount;
    if (record->preCallback != nullptr) {
        record->preCallback(record, owner);
    }
    record->result = -1;
    for (int32_t i = 0; i < count && i < FLAGSEQUENCE_MAX_SEQUENCES; i++) {
        const FlagSequence& sequence = record->sequences[i];
        uint8_t& step = record->state[i][0];
        uint8_t& hold = record->state[i][1];
        // A sequence without steps has no condition to test.
        if (sequence.stepCount == 0 || sequence.steps == nullptr || step >= sequence.stepCount) {
            step = hold = 0;
            continue;
        }
        const FlagSequenceStep& current = sequence.steps[step];
        bool met = current.mode != 0 ? (flags & current.mask) == current.mask : (flags & current.mask) == 0;
        if (met) {
            step++;
            if (step == sequence.stepCount) {
                record->result = i;
                step = hold = 0;
            } else {
                hold = sequence.steps[step].hold;
            }
        } else if (step != 0) {
            if (hold <= 1) {
                step = hold = 0;
            } else {
                hold--;
            }
        }
    }
    if (record->postCallback != nullptr) {
        record->postCallback(record, owner);
    }
}

void FlagSequence_InitEvents() {
    flagseq_getStateEvent = TaskEvent_Create(QTask_GetTypeID(), "GetState");
    flagseq_counter = 0;
}

void FlagSequence_QuitEvents() { TaskEvent_DeleteAndClear(&flagseq_getStateEvent); }

uint16_t FlagSequence_GetStateEvent() { return flagseq_getStateEvent; }
