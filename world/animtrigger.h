// Animation triggers: numbered actions that animations fire as they pass
// their trigger events. A row binds a key to a task type and the block of
// parameters its DefineAnimTrigger call gave; firing the key hands the
// animated object, the world point and the block to the type's handler.
#pragma once

#include <cstdint>

#include "core/mathlib.h"

struct QTask;
struct ScriptCallContext;

constexpr int ANIMTRIGGER_MAX = 256;
// A parameter block is the size its type reports; a size past this is refused.
constexpr int32_t ANIMTRIGGER_MAX_BLOCK = 1 << 16;

struct AnimTriggerRow {
    int32_t key;
    uint16_t taskType;
    void* parameters;  // NULL when the type has no block
};

// ParseAnimTriggerParameters: the block to fill, the script call and the
// index of the first argument to read.
struct AnimTriggerParseRecord {
    void* block;
    ScriptCallContext* args;
    int32_t first;
};

// TriggerAnimTrigger: what fired and where.
struct AnimTriggerFireRecord {
    QTask* object;
    void* block;
    int32_t key;
    const Vec3d* point;
};

extern uint16_t TriggerAnimTrigger_Event;
extern uint16_t GetAnimTriggerParameterSize_Event;
extern uint16_t ParseAnimTriggerParameters_Event;
uint16_t AnimTrigger_GetTriggerEvent();
uint16_t AnimTrigger_GetSizeEvent();
uint16_t AnimTrigger_GetParseEvent();

void AnimTrigger_Register();
void AnimTrigger_Unregister();
// Runs one trigger script (fatal when it cannot be loaded).
void AnimTrigger_ParseConfigFile(const char* path);
void AnimTrigger_ParseConfigFiles(const char* directory);
// Sends TriggerAnimTrigger to the type of the first row with the key; nothing
// when no row has it.
void AnimTrigger_Fire(int32_t key, QTask* object, const Vec3d* point);

int AnimTrigger_GetCount();
const AnimTriggerRow* AnimTrigger_GetRow(int index);
