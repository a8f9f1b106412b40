// The wind: travelling main and gust waves, sampled by swaying things.
#include "environment/wind.h"

#include <cmath>
#include <cstddef>

#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/random.h"
#include "render/transcontext.h"
#include "world/qobj.h"

static uint16_t wind_type = QTASK_TYPE_UNDEFINED;
static ParamList* wind_params;
static Wind* wind_current;
// The clock counts whole steps: a float seconds sum would stop advancing
// (or advance in coarse jumps) after a few days of running.
static int64_t wind_steps;
// Live Wind tasks: each advances the clock one step per level step.
static int32_t wind_live;
static RandomState wind_random;
static WindSample wind_sample;

static Wind* Wind_Of(QTask* task) { return reinterpret_cast<Wind*>(task); }

static void Wind_Defaults(Wind* wind) {
    wind->preview = 0;
    wind->constantStrength = 0.0f;
    wind->mainAmplitude = 0.2f;
    wind->mainFrequency = 0.3f;
    wind->gustAmplitude = 1.5f;
    wind->gustFrequency = 0.1f;
    wind->gustLowerClamp = 0.0f;
    wind->gustUpperClamp = 1.0f;
    wind->phaseShift = 0.2f;
    wind->waveLength = 1.0f;
    wind->direction = 1.0f;
    wind->secondaryMainFrequency = 0.0f;
    wind->secondaryGustFrequency = 0.0f;
    wind->slopes[0] = wind->slopes[1] = 0.0f;
    wind->cosine = std::cos(wind->direction);
    wind->sine = std::sin(wind->direction);
}

// ---------------------------------------------------------------------------
// Handlers

/*
Wind_Create: every new wind gets the defaults; only the first becomes the
current one, so a second wind placed in a level leaves the first in charge.
*/
static void Wind_Create(QTask* task, void*) {
    wind_live++;
    Wind_Defaults(Wind_Of(task));
    if (wind_current == nullptr) {
        wind_current = Wind_Of(task);
    }
}

// Registering again in a world makes the wind current when none is.
static void Wind_OnRegister(QTask* task, void*) {
    if (wind_current == nullptr) {
        wind_current = Wind_Of(task);
        Wind_Defaults(wind_current);
    }
}

// Only the current wind's going clears it: another wind's removal must not
// take the level's wind away.
static void Wind_OnRemove(QTask* task, void*) {
    if (wind_current == Wind_Of(task)) {
        wind_current = nullptr;
    }
}

// A wind's going takes its step out of the clock's advance; only the
// current wind's going clears the current one.
static void Wind_Delete(QTask* task, void* data) {
    wind_live--;
    Wind_OnRemove(task, data);
}

/*
Wind_Step: the level's step routine. Every live wind advances the clock by
one step, wherever the level file placed it: level files put the wind under
a Static container, which runs none of its children, so the wind has no Run
handler of its own (one under a running container would step twice).
*/
void Wind_Step() { wind_steps += wind_live; }

/*
Wind_UpdateInternalData: the wave length from the gust amplitude (else the
main amplitude) in render units, never 0; the secondary frequencies drawn
once between 0.4 and 0.8 of their primaries; the direction's cosine and sine.
*/
static void Wind_UpdateInternalData(QTask* task, void*) {
    Wind* wind = Wind_Of(task);
    float length = 0.0f;
    if (wind->gustAmplitude != 0.0f) {
        length = wind->gustAmplitude * TRANSCONTEXT_DEVICE_SCALE * WIND_WAVE_LENGTH_SCALE;
    } else if (wind->mainAmplitude != 0.0f) {
        length = wind->mainAmplitude * TRANSCONTEXT_DEVICE_SCALE * WIND_WAVE_LENGTH_SCALE;
    }
    wind->waveLength = length != 0.0f ? length : 1.0f;
    if (wind->secondaryMainFrequency == 0.0f) {
        wind->secondaryMainFrequency =
            static_cast<float>((1.0 + Random_Fraction(&wind_random)) * 0.4 * wind->mainFrequency);
        if (wind->secondaryGustFrequency == 0.0f) {
            wind->secondaryGustFrequency =
                static_cast<float>((1.0 + Random_Fraction(&wind_random)) * 0.4 * wind->gustFrequency);
        }
    }
    wind->cosine = std::cos(wind->direction);
    wind->sine = std::sin(wind->direction);
}

static void Wind_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = wind_params; }

// ---------------------------------------------------------------------------
// Registration

void Wind_Register() {
    wind_type = TaskType_Create(0, int32_t(sizeof(Wind)), "Wind", QTask_GetTypeID());
    const uint16_t type = wind_type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, Wind_Create);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, Wind_Delete);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), Wind_UpdateInternalData);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), Wind_GetParameterList);
    TaskType_SetHandler(type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    if (DynCubeObjRegister_Event != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(type, DynCubeObjRegister_Event, Wind_OnRegister);
    }
    if (DynCubeObjRemove_Event != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(type, DynCubeObjRemove_Event, Wind_OnRemove);
    }
    wind_params = ParamList_Create(10);
    const int real = ParamType_GetReal32();
    ParamList_Add(wind_params, "Main Frequency", real, offsetof(Wind, mainFrequency), 7, nullptr);
    ParamList_Add(wind_params, "Gust Frequency", real, offsetof(Wind, gustFrequency), 7, nullptr);
    ParamList_Add(wind_params, "Main Amplitude", real, offsetof(Wind, mainAmplitude), 7, nullptr);
    ParamList_Add(wind_params, "Gust Amplitude", real, offsetof(Wind, gustAmplitude), 7, nullptr);
    ParamList_Add(wind_params, "Constant Strength", real, offsetof(Wind, constantStrength), 7, nullptr);
    ParamList_Add(wind_params, "Gust Lower Clamp", real, offsetof(Wind, gustLowerClamp), 7, nullptr);
    ParamList_Add(wind_params, "Gust Upper Clamp", real, offsetof(Wind, gustUpperClamp), 7, nullptr);
    ParamList_Add(wind_params, "Phase shift between morph channels", real, offsetof(Wind, phaseShift), 7, nullptr);
    ParamList_Add(wind_params, "Wind direction", ParamType_GetAngle(), offsetof(Wind, direction), 7, nullptr);
    ParamList_Add(wind_params, "Preview", ParamType_GetBool8(), offsetof(Wind, preview), 7, nullptr);
    wind_random = {0xC8F8181Eu, 0xBAF6F756u, 0x79ED0ACDu};
    wind_current = nullptr;
    wind_steps = 0;
    wind_live = 0;
    wind_sample = {};
    Level_AddStepRoutine(Wind_Step);
}

void Wind_Unregister() {
    Level_RemoveStepRoutine(Wind_Step);
    ParamList_Free(wind_params);
    wind_params = nullptr;
    wind_current = nullptr;
    TaskType_DeleteAndClear(&wind_type);
}

uint16_t Wind_GetTypeID() { return wind_type; }
Wind* Wind_GetCurrent() { return wind_current; }
void Wind_ClearCurrent() { wind_current = nullptr; }
const WindSample* Wind_GetLastSample() { return &wind_sample; }
int64_t Wind_GetClockSteps() { return wind_steps; }
double Wind_GetClock() { return static_cast<double>(wind_steps) / WIND_STEPS_PER_SECOND; }

// ---------------------------------------------------------------------------
// Waves

// One wave of the frequency at phase x, in double so that a long-running
// clock keeps its fraction of a wave.
static double Wind_Wave(double frequency, double x, double shift = 0.0) {
    const double turns = frequency * x;
    return std::sin(static_cast<double>(WIND_TWO_PI) * (turns - std::floor(turns)) + shift);
}

/*
Wind_Channels: the clamped gust plus the main wave pair plus the constant.
Channel 0's main pair is shifted by the phase shift and its second wave runs
at F x F2 (not F2): the two morph channels never move in step.
*/
void Wind_Channels(double x, float* out) {
    const Wind* w = wind_current;
    if (w == nullptr) {
        out[0] = out[1] = 0.0f;
        return;
    }
    float gust = static_cast<float>((Wind_Wave(w->secondaryGustFrequency, x) + Wind_Wave(w->gustFrequency, x)) *
                                    w->gustAmplitude * 0.5);
    if (gust < w->gustLowerClamp) {
        gust = w->gustLowerClamp;
    }
    if (gust > w->gustUpperClamp) {
        gust = w->gustUpperClamp;
    }
    const double f = w->mainFrequency;
    const double f2 = w->secondaryMainFrequency;
    out[1] = gust + static_cast<float>((Wind_Wave(f, x) + Wind_Wave(f2, x)) * w->mainAmplitude * 0.5) +
             w->constantStrength;
    out[0] = gust + static_cast<float>((Wind_Wave(f, x, w->phaseShift) + Wind_Wave(f * f2, x)) * w->mainAmplitude *
                                       0.5) +
             w->constantStrength;
}

/*
Wind_Sample: the channels at the lower and upper point of an object of
height t standing along the wind at s, and their slope over 2t. A height of
0 has no slope: the object does not bend.
*/
void Wind_Sample(float x, float y, float height) {
    Wind* w = wind_current;
    if (w == nullptr) {
        return;
    }
    const float s = w->cosine * x + w->sine * y;
    wind_sample.lowerAlong = s - height;
    const double clock = Wind_GetClock();
    Wind_Channels(static_cast<double>(s - height) / w->waveLength + clock, wind_sample.lower);
    Wind_Channels(static_cast<double>(s + height) / w->waveLength + clock, wind_sample.upper);
    for (int c = 0; c < 2; c++) {
        w->slopes[c] = height != 0.0f ? (wind_sample.upper[c] - wind_sample.lower[c]) * 0.5f / height : 0.0f;
    }
}

void Wind_Displacement(const Vec3* point, int32_t channel, Vec3* out) {
    const Wind* w = wind_current;
    if (w == nullptr || channel < 0 || channel > 1) {
        *out = {0.0f, 0.0f, 0.0f};
        return;
    }
    const float along = w->cosine * point->x + w->sine * point->y;
    const float g = wind_sample.lower[channel] + w->slopes[channel] * (along - wind_sample.lowerAlong);
    *out = {w->cosine * g, w->sine * g, 0.0f};
}
