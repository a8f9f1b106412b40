// The wind: the level's wind as travelling waves along one horizontal
// direction (a main wave, a gust wave clamped between two limits and a
// constant strength). Swaying things ask it for their bend: Wind_Sample
// takes the slope of the wave over an object's height at its position, on
// two channels whose main waves differ by a phase shift (the two morph
// channels of a swaying model), and Wind_Displacement then gives each
// point's sway. There is at most one current wind.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"

// One full turn of a wave, as the waves use it.
constexpr float WIND_TWO_PI = 6.2831855f;
// The wind clock advances by one step of this many per second.
constexpr int32_t WIND_STEPS_PER_SECOND = 30;
// Amplitude to wave length: world units of 1/1000 device unit per metre.
constexpr float WIND_WAVE_LENGTH_SCALE = 81920.0f;

struct Wind {
    QTask task;
    uint8_t preview;                  // "Preview": editor switch
    float constantStrength;           // "Constant Strength": added to both channels
    float mainAmplitude;              // "Main Amplitude"
    float mainFrequency;              // "Main Frequency": waves per wave length
    float gustAmplitude;              // "Gust Amplitude"
    float gustFrequency;              // "Gust Frequency"
    float gustLowerClamp;             // "Gust Lower Clamp"
    float gustUpperClamp;             // "Gust Upper Clamp"
    float phaseShift;                 // "Phase shift between morph channels", radians
    float waveLength;                 // world units per unit of phase, never 0
    float direction;                  // "Wind direction", radians about the vertical axis
    float secondaryMainFrequency;     // made on update while 0
    float secondaryGustFrequency;     // made on update while 0
    float slopes[2];                  // the last sampled slope per channel
    float cosine, sine;               // of the direction
};

// The last sample: the channel pair at the lower and at the upper point and
// the along-wind coordinate of the lower point.
struct WindSample {
    float lower[2];
    float upper[2];
    float lowerAlong;
};

void Wind_Register();
void Wind_Unregister();
uint16_t Wind_GetTypeID();
// The current wind, or NULL.
Wind* Wind_GetCurrent();
void Wind_ClearCurrent();
// The two channel values of the current wind at phase x (zero without one).
void Wind_Channels(double x, float* out);
// With a current wind: computes and stores the slopes at the position (x, y)
// over the height; without one, nothing (the last sample stays).
void Wind_Sample(float x, float y, float height);
// The sway of the point on channel 0 or 1 after Wind_Sample; zero without a
// current wind.
void Wind_Displacement(const Vec3* point, int32_t channel, Vec3* out);
// The last sample taken.
const WindSample* Wind_GetLastSample();
// The level's step routine: the clock advances one step for every live
// wind, wherever it is placed.
void Wind_Step();
// The wind clock: steps run so far, and the same in seconds.
int64_t Wind_GetClockSteps();
double Wind_GetClock();
