// Flag sequence detector: watches a 32-bit flag word from evaluation to
// evaluation and recognises timed sequences of conditions on it (a bit set,
// then cleared within a few steps, then set again ...). Each sequence is a
// list of steps; the number of the sequence whose last step was met is the
// evaluation's result.
#pragma once

#include <cstdint>

constexpr int FLAGSEQUENCE_MAX_SEQUENCES = 20;

struct FlagSequenceRecord;
using FlagSequenceCallback = void (*)(FlagSequenceRecord* record, void* owner);

// One condition: mode non-zero = every bit of mask set, 0 = no bit of mask
// set; hold = failing evaluations allowed while this step is awaited.
struct FlagSequenceStep {
    int32_t mode;
    uint8_t hold;
    uint32_t mask;
};

struct FlagSequence {
    uint8_t stepCount;
    const FlagSequenceStep* steps;
};

struct FlagSequenceRecord {
    FlagSequenceCallback preCallback;
    const FlagSequenceCallback* callbacks;
    uintptr_t userData;
    uint32_t flags;             // the watched word, written by the owner
    int32_t spare;              // -1 after initialisation
    int32_t tableIndex;         // which callback is the post-callback
    FlagSequenceCallback postCallback;
    int32_t sequenceCount;      // 0 to FLAGSEQUENCE_MAX_SEQUENCES
    int32_t result;             // sequence completed by the last evaluation, or -1
    const FlagSequence* sequences;
    uint8_t state[FLAGSEQUENCE_MAX_SEQUENCES][2];  // current step, hold counter
};

// Fills the record (result -1, flags 0, states 0). A sequence count outside
// 0 to FLAGSEQUENCE_MAX_SEQUENCES is refused with a warning: the record then
// watches no sequence and 0 is returned; 1 otherwise.
int FlagSequence_Init(FlagSequenceRecord* record, const FlagSequenceCallback* callbacks, int32_t tableIndex,
                      FlagSequenceCallback preCallback, uintptr_t userData, int32_t sequenceCount,
                      const FlagSequence* sequences);
void FlagSequence_Evaluate(FlagSequenceRecord* record, void* owner);

// The module's named event GetState (one of several events of that name:
// handlers pair with the senders of this id).
void FlagSequence_InitEvents();
void FlagSequence_QuitEvents();
uint16_t FlagSequence_GetStateEvent();
