// Envelope-driven sound definitions and their instances.
#include "sound/sounddefgraph.h"

#include <cmath>
#include <cstdio>

#include "script/script_symbols.h"

// Turns DefineGraph script calls into definition tasks and keeps the sound parameters of graph
// tasks up to date. The native fills a record on the stack, and the create handler copies it into
// the new task, opens the sample and runs a first update. After that each run event asks the
// parent for channels and placement and rebuilds the handle's parameters, while the microphone's
// trigger starts playback using the position and radius the last update left behind. Tasks that
// are not definitions also join the sound-instance list at creation and leave it on deletion.
uint16_t SoundDefGraph_Type = QTASK_TYPE_UNDEFINED;

namespace {

// Twelve single arguments plus two envelopes of 11 points make 34.
constexpr int SOUNDDEF_GRAPH_ARGS = 12 + 2 * SOUNDDEF_ENVELOPE_POINTS;
constexpr int32_t SOUNDDEF_GRAPH_FLAGS = int32_t(SOUND_3D | SOUND_LOOPED);

SoundDefGraph* AsGraph(QTask* task) { return reinterpret_cast<SoundDefGraph*>(task); }

void SoundDefGraph_Run(QTask* task, void*) { SoundDefGraph_Update(AsGraph(task)); }

void SoundDefGraph_Delete(QTask* task, void*) {
    // Mirrors SoundDefGraph_Create, which joins the list just for tasks that are not definitions.
    if (AsGraph(task)->isDefinition == 0) {
        SoundDefBase_Leave(task);
    }
}

// Changes the offset in the owner's frame; worldPosition follows at the next update.
void SoundDefGraph_SetPosition(QTask* task, void* data) { AsGraph(task)->position = *static_cast<const Vec3d*>(data); }

void SoundDefGraph_GetRadius(QTask* task, void* data) {
    SoundDef_RadiusHandler<SoundDefGraph>(task, data, AsGraph(task)->position);
}

void SoundDefGraph_Save(QTask* task, void* data) {
    SoundDefGraph* s = AsGraph(task);
    SoundSaveData* save = static_cast<SoundSaveData*>(data);
    char name[SOUNDSAVE_QUOTED_SIZE];
    char sample[SOUNDSAVE_QUOTED_SIZE];
    // The order has to match the argument indices SoundDefGraph_Define reads, with the sound
    // channel ahead of the pitch-offset channel. The closing bracket is left to SoundSave_End,
    // after both envelopes. volumeB and pitchFactor are not written; a definition read from script
    // starts them at 1.
    SoundSave_Begin(save, "%s(%s, %s, %8.08f, %8.08f, %8.08f, %8.08f, %8.08f, %8.08f, %d, %d, %d, %d",
                    "DefineGraph", SoundSave_Quote(name, s->name), SoundSave_Quote(sample, s->sampleName),
                    s->position.x, s->position.y, s->position.z,
                    double(s->volumeA), double(s->falloffBegin), double(s->falloffEnd), s->volumeChannel,
                    s->pitchChannel, s->soundChannel, s->pitchOffsetChannel);
    for (float v : s->volumeEnvelope) {
        SoundSave_Append(save, ", %8.08f", double(v));
    }
    for (float v : s->pitchEnvelope) {
        SoundSave_Append(save, ", %8.08f", double(v));
    }
    SoundSave_End(save, task);
}

/*
SoundDefGraph_Define: DefineGraph(name, sample, x, y, z, Volume, Falloff
Begin, Falloff End, VolumeChannel, PitchChannel, SoundChannel,
PitchOffsetChannel, 11 Volume Envelope values, 11 Pitch Envelope values).
*/
int32_t SoundDefGraph_Define(QTask* context, ScriptCallContext* call) {
    if (!SoundDef_CheckArgCount(context, call, "DefineGraph", SOUNDDEF_GRAPH_ARGS)) {
        return 0;
    }
    // Zeroed first, so fields the script does not supply have a known value when the create
    // handler copies them.
    SoundDefGraph record{};
    SoundDef_ReadName(call, 0, "DefineGraph", record.name);
    SoundDef_ReadName(call, 1, "DefineGraph", record.sampleName);
    record.position = SoundDef_ReadPosition(call, 2);
    record.volumeA = SoundDef_ReadReal(call, 5);
    record.volumeB = 1.0f;
    record.pitchFactor = 1.0f;
    record.falloffBegin = SoundDef_ReadReal(call, 6);
    record.falloffEnd = SoundDef_ReadReal(call, 7);
    record.radius = record.falloffEnd;
    record.volumeChannel = Script_GetIntArg(8, call);
    record.pitchChannel = Script_GetIntArg(9, call);
    record.soundChannel = Script_GetIntArg(10, call);
    record.pitchOffsetChannel = Script_GetIntArg(11, call);
    for (int i = 0; i < SOUNDDEF_ENVELOPE_POINTS; i++) {
        // Volume points come from arguments 12 to 22 and pitch points from 23 to 33, so i = 0
        // reads 12 and 23.
        record.volumeEnvelope[i] = SoundDef_ReadReal(call, 12 + i);
        record.pitchEnvelope[i] = SoundDef_ReadReal(call, 12 + SOUNDDEF_ENVELOPE_POINTS + i);
    }
    // The pointer leads to a local record, so it is good only during Task_Create; the create
    // handler must copy what it needs and keep no reference. The 1 marks the new task as a
    // definition.
    SoundDefCreateData data{&record.base.header, 1};
    Task_Create(SoundSys_GetTypes()->graph, context, &data);
    return SOUNDDEF_GRAPH_ARGS;
}

}  // namespace

/*
Sound_EnvelopeValue: between two points the straight line. Just below 1.0
the product x x 10 can round up to 10 in single precision, which would read
a twelfth point: the lower point is held at 9.
*/
float Sound_EnvelopeValue(const float* points, float x) {
    // NaN is caught here because it would pass both range tests and reach the conversion to int,
    // which is undefined for it.
    if (std::isnan(x) || x <= 0.0f) {
        return points[0];
    }
    if (x >= 1.0f) {
        return points[SOUNDDEF_ENVELOPE_POINTS - 1];
    }
    int b = int(x * 10.0f);
    if (b > SOUNDDEF_ENVELOPE_POINTS - 2) {
        b = SOUNDDEF_ENVELOPE_POINTS - 2;
    }
    float c = float(b) * 0.1f;
    float d = float(b + 1) * 0.1f;
    // Exactly on a point the stored value is returned, free of interpolation rounding.
    if (x == c) {
        return points[b];
    }
    if (x == d) {
        return points[b + 1];
    }
    // For x = 0.25, b is 2, c is 0.2 and d is 0.3. With points of 0.4 and 0.8 the result is 0.4 +
    // 0.4 / 0.1 * 0.05, about 0.6.
    return points[b] + (points[b + 1] - points[b]) / (d - c) * (x - c);
}

void SoundDefGraph_Create(QTask* task, void* data) {
    // Comes first because it sets distanceScale to 1, which the update at the end multiplies into
    // the falloff distances.
    SoundDefBase_Create(task, data);
    SoundDefGraph* graph = AsGraph(task);
    const SoundDefCreateData* create = static_cast<const SoundDefCreateData*>(data);
    graph->volumeA = graph->volumeB = graph->pitchFactor = 1.0f;
    graph->falloffBegin = 0.0f;
    graph->falloffEnd = 1.0f;
    graph->radius = 1.0f;
    graph->volumeChannel = graph->pitchChannel = graph->pitchOffsetChannel = graph->soundChannel = -1;
    for (int i = 0; i < SOUNDDEF_ENVELOPE_POINTS; i++) {
        graph->volumeEnvelope[i] = graph->pitchEnvelope[i] = 1.0f;
    }
    // A task created without a source record counts as a definition and therefore stays off the
    // instance list.
    graph->isDefinition = 1;
    // The source may be the native's stack record or an existing definition; both are read the
    // same way. Fields are copied one by one, leaving out the task header, the base fields and the
    // handle, which belong to the new task alone.
    if (create != nullptr && create->definition != nullptr) {
        const SoundDefGraph* from = AsGraph(create->definition);
        graph->position = from->position;
        graph->worldPosition = from->position;
        graph->volumeA = from->volumeA;
        graph->volumeB = from->volumeB;
        graph->pitchFactor = from->pitchFactor;
        graph->falloffBegin = from->falloffBegin;
        graph->falloffEnd = from->falloffEnd;
        graph->radius = from->radius;
        graph->volumeChannel = from->volumeChannel;
        graph->pitchChannel = from->pitchChannel;
        graph->pitchOffsetChannel = from->pitchOffsetChannel;
        graph->soundChannel = from->soundChannel;
        std::memcpy(graph->volumeEnvelope, from->volumeEnvelope, sizeof(graph->volumeEnvelope));
        std::memcpy(graph->pitchEnvelope, from->pitchEnvelope, sizeof(graph->pitchEnvelope));
        std::memcpy(graph->name, from->name, sizeof(graph->name));
        std::memcpy(graph->sampleName, from->sampleName, sizeof(graph->sampleName));
        graph->isDefinition = create->isDefinition != 0 ? 1 : 0;
    }
    // Guarantees a terminator whatever the source held, before the names are used as strings by
    // the open and by the find and save handlers.
    graph->name[SOUNDDEF_NAME_SIZE - 1] = '\0';
    graph->sampleName[SOUNDDEF_NAME_SIZE - 1] = '\0';
    SoundHandle_Open(graph->sampleName, &graph->handle, SOUNDDEF_GRAPH_FLAGS);
    if (graph->isDefinition == 0) {
        SoundDefBase_Join(task);
    }
    // Has to follow the open, as it may reopen the handle on a channel's sample. Running it now
    // gives the handle parameters and a world position before the first trigger arrives.
    SoundDefGraph_Update(graph);
}

void SoundDefGraph_MicrophoneTrigger(QTask* task, void* data) {
    SoundDefGraph* graph = AsGraph(task);
    // The range test uses worldPosition and radius from the last update. A radius of 10 lets the
    // sound be refreshed up to 40960 world units from the microphone. A graph is refreshed as
    // looped each time.
    SoundDef_Refresh(graph, static_cast<const MicrophoneTriggerData*>(data), graph->worldPosition, true);
}

/*
SoundDefGraph_Update: the volume channel through the volume envelope (a
negative value silences), the pitch channel through the pitch envelope
plus the pitch-offset channel, then the handle's parameters.
*/
void SoundDefGraph_Update(SoundDefGraph* graph) {
    SoundParameterAnswer answer = SoundDef_AskOwner(&graph->base.header);
    SoundParams& params = graph->handle.params;
    SoundParams_Init(&params);
    params.maxDistance = 1.0;
    float envelopeVolume = 1.0f;
    float pitch = 1.0f;
    SoundDef_WorldPosition(answer, graph->position, &graph->worldPosition);
    // Without channels both envelope results stay at 1, so the sound plays at its own volume and
    // pitch factor.
    if (answer.channels != nullptr) {
        float value = 0.0f;
        if (SoundChannels_GetFloat(answer.channels, graph->volumeChannel, &value)) {
            // The sign is tested here because the envelope itself would answer a negative value
            // with point 0, which need not be silent. NaN fails the test as well and gives 0.
            envelopeVolume = value >= 0.0f ? Sound_EnvelopeValue(graph->volumeEnvelope, value) : 0.0f;
        }
        if (SoundChannels_GetFloat(answer.channels, graph->pitchChannel, &value)) {
            // Unlike the volume, a negative pitch value is passed on and reads point 0.
            pitch = Sound_EnvelopeValue(graph->pitchEnvelope, value);
        }
        if (SoundChannels_GetFloat(answer.channels, graph->pitchOffsetChannel, &value)) {
            // Applies even with no pitch channel: an offset of 0.2 on the default 1 gives 1.2.
            pitch += value;
        }
        // Done before the parameters are filled in, since a change of sample resets them;
        // everything below then writes them for the new sample.
        if (SoundDef_TakeSoundChannel(answer.channels, graph->soundChannel, graph->sampleName)) {
            SoundHandle_Open(graph->sampleName, &graph->handle, SOUNDDEF_GRAPH_FLAGS);
            SoundParams_Init(&params);
        }
    }
    // The clamped factors are stored back, so a later save writes the limited volumeA.
    graph->volumeA = SoundDef_Clamp01(graph->volumeA);
    graph->volumeB = SoundDef_Clamp01(graph->volumeB);
    params.position = graph->worldPosition;
    params.velocity = Vec3d{0, 0, 0};
    // Envelope points are not limited when read, so the product is clamped again: factors of 1 and
    // 1 with an envelope value of 1.5 give 1, not 1.5. The pitch has no such limit.
    params.volume = SoundDef_Clamp01(graph->volumeB * graph->volumeA * envelopeVolume);
    params.pitch = graph->pitchFactor * pitch;
    params.minDistance = double(graph->falloffBegin * graph->base.distanceScale);
    params.maxDistance = double(graph->falloffEnd * graph->base.distanceScale);
    // Follows the scaled distance, so the trigger's range test and the radius event agree with the
    // falloff. A falloff end of 20 with a distanceScale of 0.5 gives a radius of 10.
    graph->radius = float(params.maxDistance);
}

void SoundDefGraph_Register() {
    // Needs SoundDefBase_Type to exist already, as it is the parent type.
    SoundDefGraph_Type = TaskType_Create(0, sizeof(SoundDefGraph), "SoundDefGraph", SoundDefBase_Type);
    uint16_t type = SoundDefGraph_Type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, SoundDefGraph_Create);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_RUN, SoundDefGraph_Run);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, SoundDefGraph_Delete);
    TaskType_SetHandler(type, MicrophoneTrigger_Event, SoundDefGraph_MicrophoneTrigger);
    TaskType_SetHandler(type, SetSoundPosition_Event, SoundDefGraph_SetPosition);
    // Like the other types, a graph takes SetSoundPitch as its pitch factor
    // (the handle's pitch is recomputed by every update).
    TaskType_SetHandler(type, SetSoundPitch_Event, SoundDef_SetPitchHandler<SoundDefGraph>);
    TaskType_SetHandler(type, GetSoundRadius_Event, SoundDefGraph_GetRadius);
    TaskType_SetHandler(type, SaveSounds_Event, SoundDefGraph_Save);
    SoundDef_SetSharedHandlers<SoundDefGraph>(type);
    // The type is published before the native is installed because the native creates its tasks
    // through this entry.
    SoundSys_GetTypes()->graph = type;
    SoundSys_SetDefineHandler(SOUND_DEFINE_GRAPH, SoundDefGraph_Define);
}

void SoundDefGraph_Unregister() {
    // Undone in the opposite order: the native goes first, so no script call can ask for a graph
    // while its type is being removed.
    SoundSys_SetDefineHandler(SOUND_DEFINE_GRAPH, nullptr);
    SoundSys_GetTypes()->graph = QTASK_TYPE_UNDEFINED;
    TaskType_DeleteAndClear(&SoundDefGraph_Type);
}
