// Plain sound definitions and their instances.
#include "sound/sounddefsound.h"

#include <cstdio>

#include "core/app.h"
#include "script/script_symbols.h"

// Plays one sample at a point in 3D. A script call fills a temporary record and creates the
// definition task from it; an instance is copied from its definition by the same create handler.
// Each run then hands the collected movement over as velocity, asks the owner for its channels and
// writes the result into the handle's parameters, which the microphone event refreshes. The
// position takes another path: Attach leaves a pointer to the owner's position, and later events
// copy from it or set a fixed one.
uint16_t SoundDefSound_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr int SOUNDDEF_SOUND_ARGS = 13;

SoundDefSound* AsSound(QTask* task) { return reinterpret_cast<SoundDefSound*>(task); }

void SoundDefSound_Run(QTask* task, void*) {
    SoundDefSound* sound = AsSound(task);
    // Handed over first and then cleared, so the velocity covers just what was gathered since the
    // last run; a sound that stood still gets zero.
    sound->handle.params.velocity = sound->movement;
    sound->movement = Vec3d{0, 0, 0};
    // A looped sound leaves before the clock is advanced: elapsed stays at 0 and the end test
    // below never applies to it.
    if (sound->looped != 0) {
        SoundDefSound_Update(sound);
        return;
    }
    // A sample that has played to its end and no longer sounds ends the instance.
    if (Sound_GetSampleLength(SoundHandle_GetSample(&sound->handle)) <= sound->elapsed && !SoundHandle_IsPlaying(&sound->handle)) {
        // Both conditions count: a 2 second sample at elapsed 2.0 that still sounds, say at a
        // lowered pitch, is kept until it falls silent. The return keeps the deleted task from
        // being used again.
        Task_Delete(task);
        return;
    }
    // The update comes before the clock moves, so the first run still reports play position 0.
    SoundDefSound_Update(sound);
    SoundDef_AdvanceElapsed(&sound->elapsedSteps, &sound->elapsed);
}

void SoundDefSound_ReleaseSector(SoundDefSound* sound);

void SoundDefSound_Delete(QTask* task, void*) {
    SoundDefSound_ReleaseSector(AsSound(task));
    // Mirrors SoundDefSound_Create, where only an instance joins the list.
    if (AsSound(task)->isDefinition == 0) {
        SoundDefBase_Leave(task);
    }
}

void SoundDefSound_UpdateAttachment(QTask* task, void*) {
    SoundDefSound* sound = AsSound(task);
    const Vec3d* owner = sound->attachment.position;
    if (owner == nullptr) {
        return;
    }
    // The steps add up until the next run: from x 100 to 103 and then to 105 gives 3 + 2 = 5,
    // which becomes the velocity. The difference must be taken before position is overwritten.
    sound->movement.x += owner->x - sound->position.x;
    sound->movement.y += owner->y - sound->position.y;
    sound->movement.z += owner->z - sound->position.z;
    sound->position = *owner;
    sound->handle.params.position = *owner;
}

// A jump, not a motion: clearing movement keeps it out of the velocity, along with whatever was
// gathered since the last run. If the sound has an attachment, the next UpdateAttachment takes it
// back to the owner.
void SoundDefSound_SetPosition(QTask* task, void* data) {
    SoundDefSound* sound = AsSound(task);
    sound->position = *static_cast<const Vec3d*>(data);
    sound->handle.params.position = sound->position;
    sound->movement = Vec3d{0, 0, 0};
}

// The room is held by reference: a sound may outlive the level's rooms.
void SoundDefSound_ReleaseSector(SoundDefSound* sound) {
    if (sound->sector != nullptr) {
        Task_ReleaseRef(sound->sector);
        // Cleared so that a later call from SoundDefSound_SetSector or SoundDefSound_Delete does
        // not release the same reference twice.
        sound->sector = nullptr;
    }
}

void SoundDefSound_SetSector(QTask* task, void* data) {
    SoundDefSound* sound = AsSound(task);
    QTask* room = *static_cast<QTask* const*>(data);
    SoundDefSound_ReleaseSector(sound);
    sound->sector = room != nullptr ? Task_NewRef(room) : nullptr;
}

void SoundDefSound_GetRadius(QTask* task, void* data) {
    SoundDef_RadiusHandler<SoundDefSound>(task, data, AsSound(task)->definitionPosition);
}

void SoundDefSound_Save(QTask* task, void* data) {
    SoundDefSound* s = AsSound(task);
    SoundSaveData* save = static_cast<SoundSaveData*>(data);
    char name[SOUNDSAVE_QUOTED_SIZE];
    char sample[SOUNDSAVE_QUOTED_SIZE];
    // The values must keep the order in which SoundDefSound_Define reads them. Volume is written
    // as clamped by SoundDefSound_Update, and a derived Falloff Begin as a plain number: 0 with an
    // end of 10 comes back as 0.2.
    SoundSave_Begin(save,
                    "%s(%s, %s, %8.08f, %8.08f, %8.08f, %8.08f, %8.08f, %8.08f, %d, %d, %d, %8.08f, %s",
                    "DefineSound", SoundSave_Quote(name, s->name), SoundSave_Quote(sample, s->sampleName),
                    s->definitionPosition.x, s->definitionPosition.y,
                    s->definitionPosition.z, double(s->volumeA), double(s->falloffBegin), double(s->falloffEnd),
                    s->volumeChannel, s->pitchChannel, s->soundChannel, double(s->minPlayLength),
                    SoundSave_Flag(s->looped));
    SoundSave_End(save, task);
}

/*
SoundDefSound_Define: DefineSound(name, sample, x, y, z, Volume, Falloff
Begin, Falloff End, VolumeChannel, PitchChannel, SoundChannel,
MinPlayLength, Looped). A Falloff Begin of 0 becomes Falloff End x 0.02.
*/
int32_t SoundDefSound_Define(QTask* context, ScriptCallContext* call) {
    if (!SoundDef_CheckArgCount(context, call, "DefineSound", SOUNDDEF_SOUND_ARGS)) {
        return 0;
    }
    SoundDefSound record{};
    SoundDef_ReadName(call, 0, "DefineSound", record.name);
    SoundDef_ReadName(call, 1, "DefineSound", record.sampleName);
    Vec3d position = SoundDef_ReadPosition(call, 2);
    record.volumeA = SoundDef_ReadReal(call, 5);
    // This and pitchFactor are copied by SoundDefSound_Create and multiplied in at every update;
    // left at the record's zero they would give no volume and no pitch.
    record.volumeB = 1.0f;
    record.pitchFactor = 1.0f;
    record.falloffBegin = SoundDef_ReadReal(call, 6);
    record.falloffEnd = SoundDef_ReadReal(call, 7);
    if (SoundDef_WrittenAsZero(record.falloffBegin)) {
        record.falloffBegin = record.falloffEnd * 0.02f;
    }
    record.radius = record.falloffEnd;
    record.volumeChannel = Script_GetIntArg(8, call);
    record.pitchChannel = Script_GetIntArg(9, call);
    record.soundChannel = Script_GetIntArg(10, call);
    record.minPlayLength = SoundDef_ReadReal(call, 11);
    record.looped = Script_GetIntArg(12, call) != 0 ? 1 : 0;
    SoundDefCreateData data{&record.base.header, 1};
    SoundDefSound* sound = AsSound(Task_Create(SoundSys_GetTypes()->sound, context, &data));
    // Set on the finished task because SoundDefSound_Create does not take it from the record.
    sound->definitionPosition = position;
    return SOUNDDEF_SOUND_ARGS;
}

}  // namespace

/*
SoundDefSound_Create: the defaults, the definition's settings for a copy,
the handle on the sample (3D, fresh key), the instance list for an
instance, the owner's position through Attach, and a first update.
*/
void SoundDefSound_Create(QTask* task, void* data) {
    SoundDefBase_Create(task, data);
    SoundDefSound* sound = AsSound(task);
    const SoundDefCreateData* create = static_cast<const SoundDefCreateData*>(data);
    sound->volumeChannel = sound->pitchChannel = sound->soundChannel = -1;
    sound->volumeA = sound->volumeB = sound->pitchFactor = 1.0f;
    sound->falloffBegin = 1.0f;
    sound->falloffEnd = 10.0f;
    sound->radius = 1.0f;
    sound->looped = 0;
    sound->minPlayLength = -1.0f;
    sound->isDefinition = 1;
    if (create != nullptr && create->definition != nullptr) {
        const SoundDefSound* from = AsSound(create->definition);
        sound->volumeChannel = from->volumeChannel;
        sound->pitchChannel = from->pitchChannel;
        sound->soundChannel = from->soundChannel;
        sound->volumeA = from->volumeA;
        sound->volumeB = from->volumeB;
        sound->pitchFactor = from->pitchFactor;
        sound->falloffBegin = from->falloffBegin;
        sound->falloffEnd = from->falloffEnd;
        sound->radius = from->radius;
        sound->minPlayLength = from->minPlayLength;
        sound->looped = from->looped;
        std::memcpy(sound->name, from->name, sizeof(sound->name));
        std::memcpy(sound->sampleName, from->sampleName, sizeof(sound->sampleName));
        sound->isDefinition = create->isDefinition != 0 ? 1 : 0;
    }
    sound->name[SOUNDDEF_NAME_SIZE - 1] = '\0';
    sound->sampleName[SOUNDDEF_NAME_SIZE - 1] = '\0';
    sound->elapsed = 0.0f;
    sound->elapsedSteps = 0;
    // The room is not inherited from the definition; each task takes and releases a reference of
    // its own.
    sound->sector = nullptr;
    // Needs the final, terminated sample name, so it follows the copy.
    SoundHandle_Open(sound->sampleName, &sound->handle, SOUND_3D);
    if (sound->isDefinition == 0) {
        SoundDefBase_Join(task);
    }
    // Zeroed first because Attach may go unanswered: a null position then means unattached, here
    // and in SoundDefSound_UpdateAttachment. The pointer is kept and read again at later events,
    // so the position it leads to must stay in place as long as the sound uses it.
    std::memset(&sound->attachment, 0, sizeof(sound->attachment));
    if (Attach_Event < QTASK_MAX_EVENTS) {
        Task_SendEventUp(task, Attach_Event, &sound->attachment);
    }
    if (sound->attachment.position != nullptr) {
        // Assigned directly, so the first placement does not count as movement.
        sound->position = *sound->attachment.position;
        sound->handle.params.position = sound->position;
    }
    SoundDefSound_Update(sound);
}

void SoundDefSound_MicrophoneTrigger(QTask* task, void* data) {
    SoundDefSound* sound = AsSound(task);
    // Set back before each refresh, so that no earlier value carries over.
    sound->handle.params.occlusion = 0.0f;
    SoundDef_Refresh(sound, static_cast<const MicrophoneTriggerData*>(data), sound->position, sound->looped != 0);
}

/*
SoundDefSound_Update: the owner's channels (volume, pitch, sample), then
the handle's parameters; the sound's position is kept by Attach,
UpdateAttachment and SetSoundPosition.
*/
void SoundDefSound_Update(SoundDefSound* sound) {
    SoundParameterAnswer answer = SoundDef_AskOwner(&sound->base.header);
    // Both factors start at 1, so an owner without channels leaves volume and pitch as they are.
    float channelVolume = 1.0f;
    float channelPitch = 1.0f;
    if (answer.channels != nullptr) {
        SoundChannels_GetFloat(answer.channels, sound->volumeChannel, &channelVolume);
        SoundChannels_GetFloat(answer.channels, sound->pitchChannel, &channelPitch);
        if (SoundDef_TakeSoundChannel(answer.channels, sound->soundChannel, sound->sampleName)) {
            SoundDef_ReopenHandle(&sound->handle, sound->sampleName);
        }
    }
    sound->volumeA = SoundDef_Clamp01(sound->volumeA);
    sound->volumeB = SoundDef_Clamp01(sound->volumeB);
    SoundParams& params = sound->handle.params;
    params.playPosition = sound->elapsed;
    // The product is clamped as well, since a channel can push it past 1: 0.8 x 1 x 2 = 1.6
    // becomes 1.
    params.volume = SoundDef_Clamp01(sound->volumeA * sound->volumeB * channelVolume);
    // The script's falloffs stay untouched and are scaled afresh: an end of 10 at scale 2 gives 20
    // at every step and does not grow.
    params.minDistance = double(sound->falloffBegin * sound->base.distanceScale);
    params.maxDistance = double(sound->falloffEnd * sound->base.distanceScale);
    params.pitch = sound->pitchFactor * channelPitch;
    sound->radius = float(params.maxDistance);
}

// The returned pointer leads into the task, so it must not outlive it, and a sound channel can
// change the text during an update.
const char* SoundDefSound_GetSampleName(QTask* task) {
    if (task == nullptr || SoundDefSound_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, SoundDefSound_Type)) {
        return nullptr;
    }
    return AsSound(task)->sampleName;
}

QTask* SoundDefSound_GetSector(QTask* task) {
    // Used purely as the type test: sampleName is an array, so a SoundDefSound never yields null
    // here, even with an empty name.
    if (SoundDefSound_GetSampleName(task) == nullptr) {
        return nullptr;
    }
    return QTaskRef_GetTask(AsSound(task)->sector);
}

void SoundDefSound_Register() {
    SoundDefSound_Type = TaskType_Create(0, sizeof(SoundDefSound), "SoundDefSound", SoundDefBase_Type);
    uint16_t type = SoundDefSound_Type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, SoundDefSound_Create);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_RUN, SoundDefSound_Run);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, SoundDefSound_Delete);
    TaskType_SetHandler(type, MicrophoneTrigger_Event, SoundDefSound_MicrophoneTrigger);
    // An event number not below QTASK_MAX_EVENTS gets no handler; SoundDefSound_Create guards
    // Attach with the same test.
    if (UpdateAttachment_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandlerNoArg(type, UpdateAttachment_Event, SoundDefSound_UpdateAttachment);
    }
    TaskType_SetHandler(type, SetSoundPosition_Event, SoundDefSound_SetPosition);
    TaskType_SetHandler(type, SetSoundSector_Event, SoundDefSound_SetSector);
    TaskType_SetHandler(type, SetSoundPitch_Event, SoundDef_SetPitchHandler<SoundDefSound>);
    TaskType_SetHandler(type, GetSoundRadius_Event, SoundDefSound_GetRadius);
    TaskType_SetHandler(type, SaveSounds_Event, SoundDefSound_Save);
    SoundDef_SetSharedHandlers<SoundDefSound>(type);
    // DefineSound takes the type from this entry, so it is filled before the native is connected.
    SoundSys_GetTypes()->sound = type;
    SoundSys_SetDefineHandler(SOUND_DEFINE_SOUND, SoundDefSound_Define);
}

void SoundDefSound_Unregister() {
    SoundSys_SetDefineHandler(SOUND_DEFINE_SOUND, nullptr);
    SoundSys_GetTypes()->sound = QTASK_TYPE_UNDEFINED;
    TaskType_DeleteAndClear(&SoundDefSound_Type);
}
