// Keyframe animation tasks: an AnimTask drives its target task through 32
// float channels. It holds a list of entries, each an order to set a channel
// to a value or (channel 32) to wait a number of ticks; every step it
// advances one tick, applies the entries that are due and sends the channel
// array with the tick number to the target (UpdateAnimData). Rewinding
// replays the list from tick 0. An AnimScaleTask advances a variable number
// of ticks per step. The AnimData parameter type reads and writes the list.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/mathlib.h"
#include "world/editorobj.h"

struct QTaskList;

constexpr int ANIMTASK_SENT_CHANNELS = 32;   // 0-31: the values the target reads
constexpr int ANIMTASK_CHANNELS = 34;
constexpr int ANIMTASK_WAIT = 32;            // the wait counter
constexpr int ANIMTASK_CURSOR = 33;          // the index of the next entry
constexpr int ANIMTASK_MAX_ENTRIES = 16384;
constexpr int ANIMTASK_LIST_CAPACITY = 64;   // AnimTasks and AnimScaleTasks of a level
// The first entries that travel with the channels in a keyframe state.
constexpr int ANIMTASK_KEYFRAME_ENTRIES = 12;
// The largest wait an entry may hold: a float wait counter still counts
// down by one below it.
constexpr int32_t ANIMTASK_MAX_WAIT = 1 << 24;
// The ticks an AnimScaleTask runs at most in one step.
constexpr int32_t ANIMSCALETASK_MAX_TICKS = 1 << 16;

// One keyframe entry: set channel `channel` to `value` (channel 32: wait).
struct AnimEntry {
    int8_t channel;
    float value;
};

// The AnimData value: the entry count, the channels and the entry list.
struct AnimKeyframes {
    int32_t count;
    float channels[ANIMTASK_CHANNELS];
    AnimEntry entries[ANIMTASK_MAX_ENTRIES];
};

struct AnimTask {
    EditorRigidObj base;
    Vec3d position;              // Position (editor placement)
    Matrix33 orientation;        // Orientation, identity at creation
    AnimKeyframes keys;          // AnimData
    uint8_t run;                 // Initial run; "%s.isRun"
    uint8_t symbolsBound;        // "%s.isRun" and "%s.nTick" are registered
    LevelExpression runExpression;  // Run: when valid, evaluated every step into `run`
    int32_t target;              // TargetID: level task id of the animated task; -1: none
    int32_t tick;                // "%s.nTick"; -1 at creation
    uint8_t copyPosition;        // push buttons (editor only)
    uint8_t copyOrientation;
};

struct AnimScaleTask {
    AnimTask anim;
    float scale;                 // ticks per step in tenths; 1.0 at creation
    float accumulator;
};

// --- Channel protocol records ---------------------------------------------------------
// UpdateAnimData: the tick just applied (0: the animation starts from the
// beginning) and the 34 channels.
struct AnimUpdateData {
    int32_t tick;
    float* channels;
};
// What a target says of one of its channels.
struct AnimChannelDescription {
    const char* name;
    float step;
    float minimum;
    float maximum;
};
// GetChannelDescription: the target sets `description`, or leaves it NULL
// for a channel it does not use.
struct AnimChannelQuery {
    int32_t channel;
    const AnimChannelDescription* description;
};
// GetKeyframeSize: the bytes of the keyframe state, filled.
struct AnimKeyframeSize {
    int32_t size;
};
// SaveKeyframe: each level writes its state at `destination` and passes the
// record on with the destination advanced past it; the other words travel
// unchanged (`positionCopy`, when set, receives an animated object's position).
struct AnimSaveKeyframe {
    uint8_t* destination;
    int32_t word1;
    Vec3d* positionCopy;
    int32_t word3;
    int32_t word4;
};
// RestoreKeyframe: the reverse, from `source`, at a tick.
struct AnimRestoreKeyframe {
    const uint8_t* source;
    int32_t tick;
};
// The part of a keyframe state the AnimTask keeps itself: its channels and
// its first entries.
struct AnimTaskKeyframe {
    float channels[ANIMTASK_CHANNELS];
    AnimEntry entries[ANIMTASK_KEYFRAME_ENTRIES];
};

// --- Registration ---------------------------------------------------------------------
extern uint16_t AnimTask_Type;
extern uint16_t AnimScaleTask_Type;
void AnimTask_Register();
void AnimTask_Unregister();
void AnimScaleTask_Register();
void AnimScaleTask_Unregister();
uint16_t AnimTask_GetTypeID();
uint16_t AnimScaleTask_GetTypeID();
// The AnimData parameter type alone (AnimTask_Register makes it too).
void AnimData_Register();
void AnimData_Unregister();
int AnimTask_GetAnimDataParamType();
uint16_t AnimTask_GetUpdateAnimDataEvent();
uint16_t AnimTask_GetRedrawAnimDataEvent();
uint16_t AnimTask_GetChannelDescriptionEvent();
uint16_t AnimTask_GetKeyframeSizeEvent();
uint16_t AnimTask_GetSaveKeyframeEvent();
uint16_t AnimTask_GetRestoreKeyframeEvent();
uint16_t AnimTask_GetReadChannelsEvent();

// --- Operations -------------------------------------------------------------------------
// One tick: applies the entries that are due and sends the channels to the target.
void AnimTask_Step(AnimTask* task);
// Moves to tick n: forward by stepping, backward (or to 0) by replaying from zeroed channels.
void AnimTask_SetTick(AnimTask* task, int32_t n);
// AnimTask_SetTick on every AnimTask of the list except `except`.
void AnimTask_SyncAll(int32_t tick, AnimTask* except);
QTaskList* AnimTask_GetList();
QTask* AnimTask_GetTarget(AnimTask* task);
bool AnimTask_TargetHasKeyframes(AnimTask* task);
// The tick at which entry n is reached: the sum of the waits among the first n entries.
int32_t AnimTask_SumWaits(const AnimTask* task, int32_t n);
// The index of the last entry reached at the tick (0 for a negative tick).
int32_t AnimTask_FindEntryAtTick(const AnimTask* task, int32_t tick);
// The scale of the AnimScaleTask a level task id names (0 when it names none); the setter touches no other task.
float AnimScaleTask_GetScale(int32_t id);
void AnimScaleTask_SetScale(int32_t id, float value);
// Empties a keyframe list to the creation state: one entry (32, 0), channels 0.
void AnimKeyframes_Reset(AnimKeyframes* keys);
