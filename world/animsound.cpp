// AnimSound: the three trigger events of a sound-playing animation trigger.
#include "world/animsound.h"

#include <cstring>

#include "core/core.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"
#include "world/animtrigger.h"

uint16_t AnimSound_Type = QTASK_TYPE_UNDEFINED;

struct AnimSound {
    QTask task;
};

uint16_t AnimSound_GetTypeID() { return AnimSound_Type; }

static void AnimSound_GetSize(QTask*, void* data) { *static_cast<int32_t*>(data) = sizeof(AnimSoundParameters); }

// The sound's name (31 characters at most) and the attach flag.
static void AnimSound_Parse(QTask*, void* data) {
    AnimTriggerParseRecord* record = static_cast<AnimTriggerParseRecord*>(data);
    AnimSoundParameters* block = static_cast<AnimSoundParameters*>(record->block);
    Script_GetStringArg(record->first, record->args, block->soundName, ANIMSOUND_NAME_SIZE);
    block->soundName[ANIMSOUND_NAME_SIZE - 1] = '\0';
    block->attach = static_cast<uint8_t>(Script_GetIntArg(record->first + 1, record->args));
}

/*
AnimSound_Trigger: an attached sound is the animated object's child and goes
with it; a free one is made under the engine's sound parent (the level
being played) and moved to the point, so that it outlives the object.
An unknown sound definition makes nothing.
*/
static void AnimSound_Trigger(QTask*, void* data) {
    AnimTriggerFireRecord* record = static_cast<AnimTriggerFireRecord*>(data);
    const AnimSoundParameters* block = static_cast<const AnimSoundParameters*>(record->block);
    if (block == nullptr) {
        return;
    }
    if (block->attach != 0) {
        if (record->object != nullptr) {
            SoundDef_CreateInstance(block->soundName, record->object);
        }
        return;
    }
    QTask* parent = Core_GetEffectsParent();
    if (parent == nullptr) {
        return;
    }
    QTask* instance = SoundDef_CreateInstance(block->soundName, parent);
    if (instance != nullptr && record->point != nullptr) {
        SoundDef_SetPosition(instance, record->point);
    }
}

void AnimSound_Register() {
    AnimSound_Type = TaskType_Create(0, sizeof(AnimSound), "AnimSound", QTask_GetTypeID());
    TaskType_SetHandler(AnimSound_Type, QTASK_EVENT_CREATE, QTask_Nothing);
    TaskType_SetHandlerNoArg(AnimSound_Type, QTASK_EVENT_DELETE, QTask_Nothing);
    TaskType_SetHandler(AnimSound_Type, GetAnimTriggerParameterSize_Event, AnimSound_GetSize);
    TaskType_SetHandler(AnimSound_Type, ParseAnimTriggerParameters_Event, AnimSound_Parse);
    TaskType_SetHandler(AnimSound_Type, TriggerAnimTrigger_Event, AnimSound_Trigger);
    Script_RegisterIntConstant("TASKTYPE_ANIMSOUND", AnimSound_Type);
}

void AnimSound_Unregister() {
    Script_RemoveSymbol("TASKTYPE_ANIMSOUND");
    TaskType_DeleteAndClear(&AnimSound_Type);
}
