// Triggered sound definitions and their instances.
#include "sound/sounddeftrigger.h"

#include <cmath>
#include <cstdio>

#include "script/script_symbols.h"

// Plays a sample when a channel of the owner turns true, and keeps the task for the next time
// instead of ending it with the sample. Each run goes through the update, which asks the owner for
// position and channels, rebuilds the handle's parameters and then switches the active flag. The
// microphone event relies on that flag and on the computed world position, and refreshes active
// sounds only. Definitions and instances share the type, but only instances join and leave the
// base's list.
uint16_t SoundDefTriggerOnce_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr int SOUNDDEF_TRIGGER_ARGS = 15;

SoundDefTriggerOnce* AsTrigger(QTask* task) { return reinterpret_cast<SoundDefTriggerOnce*>(task); }

void SoundDefTriggerOnce_Run(QTask* task, void*) {
    SoundDefTriggerOnce* sound = AsTrigger(task);
    // The flag is tested before the update can change it: the run that activates the sound leaves
    // elapsed at 0, and the run that ends it still advances the clock once.
    if (sound->active != 0) {
        SoundDefTriggerOnce_Update(sound);
        SoundDef_AdvanceElapsed(&sound->elapsedSteps, &sound->elapsed);
    } else {
        SoundDefTriggerOnce_Update(sound);
    }
    Task_RunChildren(task);
}

void SoundDefTriggerOnce_Delete(QTask* task, void*) {
    if (AsTrigger(task)->isDefinition == 0) {
        SoundDefBase_Leave(task);
    }
}

// Replaces the offset in the owner's frame; the world position follows at the next update.
void SoundDefTriggerOnce_SetPosition(QTask* task, void* data) {
    AsTrigger(task)->position = *static_cast<const Vec3d*>(data);
}

void SoundDefTriggerOnce_GetRadius(QTask* task, void* data) {
    SoundDef_RadiusHandler<SoundDefTriggerOnce>(task, data, AsTrigger(task)->position);
}

void SoundDefTriggerOnce_Save(QTask* task, void* data) {
    SoundDefTriggerOnce* s = AsTrigger(task);
    SoundSaveData* save = static_cast<SoundSaveData*>(data);
    char name[SOUNDSAVE_QUOTED_SIZE];
    char sample[SOUNDSAVE_QUOTED_SIZE];
    // Writes the offset, not the computed world position, in the order SoundDefTriggerOnce_Define
    // reads. MinPlayLength stands before the channels here, while DefineSound has it after them.
    SoundSave_Begin(save,
                    "%s(%s, %s, %8.08f, %8.08f, %8.08f, %8.08f, %8.08f, %8.08f, %8.08f, %d, %d, %d, %d, %s, %s",
                    "DefineTriggerOnce", SoundSave_Quote(name, s->name), SoundSave_Quote(sample, s->sampleName),
                    s->position.x, s->position.y, s->position.z,
                    double(s->volumeA), double(s->falloffBegin), double(s->falloffEnd), double(s->minPlayLength),
                    s->triggerChannel, s->volumeChannel, s->pitchChannel, s->soundChannel, SoundSave_Flag(s->looped),
                    SoundSave_Flag(s->reversed));
    SoundSave_End(save, task);
}

/*
SoundDefTriggerOnce_Define: DefineTriggerOnce(name, sample, x, y, z,
Volume, Falloff Begin, Falloff End, MinPlayLength, TriggerChannel,
VolumeChannel, PitchChannel, SoundChannel, Looped, Reversed). Falloff
Begin is kept as given.
*/
int32_t SoundDefTriggerOnce_Define(QTask* context, ScriptCallContext* call) {
    if (!SoundDef_CheckArgCount(context, call, "DefineTriggerOnce", SOUNDDEF_TRIGGER_ARGS)) {
        return 0;
    }
    SoundDefTriggerOnce record{};
    SoundDef_ReadName(call, 0, "DefineTriggerOnce", record.name);
    SoundDef_ReadName(call, 1, "DefineTriggerOnce", record.sampleName);
    record.position = SoundDef_ReadPosition(call, 2);
    record.worldPosition = record.position;
    record.volumeA = SoundDef_ReadReal(call, 5);
    record.falloffBegin = SoundDef_ReadReal(call, 6);
    record.falloffEnd = SoundDef_ReadReal(call, 7);
    record.radius = record.falloffEnd;
    record.minPlayLength = SoundDef_ReadReal(call, 8);
    record.triggerChannel = Script_GetIntArg(9, call);
    record.volumeChannel = Script_GetIntArg(10, call);
    record.pitchChannel = Script_GetIntArg(11, call);
    record.soundChannel = Script_GetIntArg(12, call);
    record.looped = Script_GetIntArg(13, call) != 0 ? 1 : 0;
    record.reversed = Script_GetIntArg(14, call) != 0 ? 1 : 0;
    // The record's volumeB and pitchFactor are still zero, which has no effect because
    // SoundDefTriggerOnce_Create does not copy them and keeps its own 1.0.
    SoundDefCreateData data{&record.base.header, 1};
    Task_Create(SoundSys_GetTypes()->triggerOnce, context, &data);
    return SOUNDDEF_TRIGGER_ARGS;
}

}  // namespace

// Without reversed, 0.9 truncates to 0 and does not trigger, 1 and -1 do, and 256 does not because
// its lowest byte is 0. Reversed is not the exact opposite: 0.5 triggers neither way.
bool SoundDefTriggerOnce_IsTrigger(float value, bool reversed) {
    if (reversed) {
        return value == 0.0f;
    }
    // Truncation toward zero, with NaN and values beyond the 32-bit range held in it.
    if (std::isnan(value)) {
        // NaN has no integer value to test. The reversed branch rejects it too, since NaN equals
        // nothing.
        return false;
    }
    // Held values still go through the byte test: 3e9 becomes 2147483647, lowest byte 255, and
    // triggers; -3e9 becomes -2147483648, lowest byte 0, and does not.
    double clamped = value < -2147483648.0f ? -2147483648.0 : (value > 2147483647.0f ? 2147483647.0 : double(value));
    return (int32_t(clamped) & 0xFF) != 0;
}

void SoundDefTriggerOnce_Create(QTask* task, void* data) {
    SoundDefBase_Create(task, data);
    SoundDefTriggerOnce* sound = AsTrigger(task);
    const SoundDefCreateData* create = static_cast<const SoundDefCreateData*>(data);
    sound->volumeA = sound->volumeB = sound->pitchFactor = 1.0f;
    sound->falloffBegin = 0.0f;
    sound->falloffEnd = 1.0f;
    sound->radius = 1.0f;
    sound->triggerChannel = sound->volumeChannel = sound->pitchChannel = sound->soundChannel = -1;
    sound->minPlayLength = -1.0f;
    sound->isDefinition = 1;
    if (create != nullptr && create->definition != nullptr) {
        const SoundDefTriggerOnce* from = AsTrigger(create->definition);
        sound->position = from->position;
        sound->worldPosition = from->worldPosition;
        sound->volumeA = from->volumeA;
        sound->falloffBegin = from->falloffBegin;
        sound->falloffEnd = from->falloffEnd;
        sound->radius = from->radius;
        sound->minPlayLength = from->minPlayLength;
        sound->triggerChannel = from->triggerChannel;
        sound->volumeChannel = from->volumeChannel;
        sound->pitchChannel = from->pitchChannel;
        sound->soundChannel = from->soundChannel;
        sound->looped = from->looped;
        sound->reversed = from->reversed;
        std::memcpy(sound->name, from->name, sizeof(sound->name));
        std::memcpy(sound->sampleName, from->sampleName, sizeof(sound->sampleName));
        sound->isDefinition = create->isDefinition != 0 ? 1 : 0;
    }
    sound->name[SOUNDDEF_NAME_SIZE - 1] = '\0';
    sound->sampleName[SOUNDDEF_NAME_SIZE - 1] = '\0';
    // A copy starts inactive whatever its source was doing, yet the update at the end can activate
    // it at once if the trigger is already true.
    sound->active = 0;
    sound->elapsed = 0.0f;
    sound->elapsedSteps = 0;
    // Comes after the sample name is terminated and before the update, which works on the handle.
    SoundHandle_Open(sound->sampleName, &sound->handle, SOUND_3D);
    if (sound->isDefinition == 0) {
        SoundDefBase_Join(task);
    }
    SoundDefTriggerOnce_Update(sound);
}

void SoundDefTriggerOnce_MicrophoneTrigger(QTask* task, void* data) {
    SoundDefTriggerOnce* sound = AsTrigger(task);
    const MicrophoneTriggerData* trigger = static_cast<const MicrophoneTriggerData*>(data);
    // The null test stands first because flag is read through the pointer. A definition is skipped
    // when the flag is set, an inactive sound in every case.
    if (trigger == nullptr || (sound->isDefinition != 0 && trigger->flag != 0) || sound->active == 0) {
        return;
    }
    SoundDef_Refresh(sound, trigger, sound->worldPosition, sound->looped != 0);
}

/*
SoundDefTriggerOnce_Update: the owner's answer into the handle's
parameters, then the trigger state: a true trigger activates an inactive
sound; an active one stays so for MinPlayLength seconds (or, without a
minimum and not looped, while the sample plays) and then ends on the first
false trigger.
*/
void SoundDefTriggerOnce_Update(SoundDefTriggerOnce* sound) {
    SoundParameterAnswer answer = SoundDef_AskOwner(&sound->base.header);
    SoundParams& params = sound->handle.params;
    // Starts afresh at every update, so a parameter not set below returns to its initial value;
    // SoundDefSound_Update keeps such values instead.
    SoundParams_Init(&params);
    params.maxDistance = 1.0;
    float channelVolume = 1.0f;
    float channelPitch = 1.0f;
    // Stays false without channels, with a trigger channel of -1 or when reading the channel
    // fails. A reversed sound therefore does not fire merely because its channel is missing.
    bool trigger = false;
    // Stands outside the channel test, since an owner without channels still has to place the
    // sound.
    SoundDef_WorldPosition(answer, sound->position, &sound->worldPosition);
    if (answer.channels != nullptr) {
        SoundChannels_GetFloat(answer.channels, sound->volumeChannel, &channelVolume);
        SoundChannels_GetFloat(answer.channels, sound->pitchChannel, &channelPitch);
        float value = 0.0f;
        if (sound->triggerChannel != -1 && SoundChannels_GetFloat(answer.channels, sound->triggerChannel, &value)) {
            trigger = SoundDefTriggerOnce_IsTrigger(value, sound->reversed != 0);
        }
        if (SoundDef_TakeSoundChannel(answer.channels, sound->soundChannel, sound->sampleName)) {
            SoundDef_ReopenHandle(&sound->handle, sound->sampleName);
            // The new sample starts from its beginning; the reset must come before elapsed goes
            // into playPosition below.
            sound->elapsed = 0.0f;
            sound->elapsedSteps = 0;
        }
    }
    sound->volumeA = SoundDef_Clamp01(sound->volumeA);
    sound->volumeB = SoundDef_Clamp01(sound->volumeB);
    params.playPosition = sound->elapsed;
    params.position = sound->worldPosition;
    params.volume = SoundDef_Clamp01(sound->volumeB * sound->volumeA * channelVolume);
    params.minDistance = double(sound->falloffBegin * sound->base.distanceScale);
    params.maxDistance = double(sound->falloffEnd * sound->base.distanceScale);
    params.pitch = sound->pitchFactor * channelPitch;
    sound->radius = float(params.maxDistance);

    // Only the change from inactive to active restarts the clock here, so a trigger that is held
    // or repeated while the sound is active does not start it over.
    if (sound->active == 0) {
        if (trigger) {
            sound->elapsed = 0.0f;
            sound->elapsedSteps = 0;
            sound->active = 1;
        }
    } else if (sound->minPlayLength >= 0.0f) {
        // With a minimum of 2 and a trigger that drops at 0.5 seconds, the sound stays active
        // until elapsed reaches 2; a trigger still true by then holds it until it drops. A minimum
        // of 0 also takes this branch and ends at the first false trigger, looped or not.
        if (sound->elapsed >= sound->minPlayLength && !trigger) {
            sound->active = 0;
        }
    } else if (sound->looped == 0) {
        // Both must hold, so a short pulse still lets a playing sample finish, and a held trigger
        // keeps the sound active after the sample has ended.
        if (!SoundHandle_IsPlaying(&sound->handle) && !trigger) {
            sound->active = 0;
        }
    } else if (!trigger) {
        // A loop has no end of its own to wait for, so the trigger alone decides.
        sound->active = 0;
    }
}

void SoundDefTriggerOnce_Register() {
    // SoundDefBase_Type is the parent type, so it has to be registered before this one.
    SoundDefTriggerOnce_Type =
        TaskType_Create(0, sizeof(SoundDefTriggerOnce), "SoundDefTriggerOnce", SoundDefBase_Type);
    uint16_t type = SoundDefTriggerOnce_Type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, SoundDefTriggerOnce_Create);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_RUN, SoundDefTriggerOnce_Run);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, SoundDefTriggerOnce_Delete);
    TaskType_SetHandler(type, MicrophoneTrigger_Event, SoundDefTriggerOnce_MicrophoneTrigger);
    TaskType_SetHandler(type, SetSoundPosition_Event, SoundDefTriggerOnce_SetPosition);
    TaskType_SetHandler(type, SetSoundPitch_Event, SoundDef_SetPitchHandler<SoundDefTriggerOnce>);
    TaskType_SetHandler(type, GetSoundRadius_Event, SoundDefTriggerOnce_GetRadius);
    TaskType_SetHandler(type, SaveSounds_Event, SoundDefTriggerOnce_Save);
    SoundDef_SetSharedHandlers<SoundDefTriggerOnce>(type);
    SoundSys_GetTypes()->triggerOnce = type;
    SoundSys_SetDefineHandler(SOUND_DEFINE_TRIGGER_ONCE, SoundDefTriggerOnce_Define);
}

// The native is disconnected before the type goes, so DefineTriggerOnce cannot reach a type that
// no longer exists.
void SoundDefTriggerOnce_Unregister() {
    SoundSys_SetDefineHandler(SOUND_DEFINE_TRIGGER_ONCE, nullptr);
    SoundSys_GetTypes()->triggerOnce = QTASK_TYPE_UNDEFINED;
    TaskType_DeleteAndClear(&SoundDefTriggerOnce_Type);
}
