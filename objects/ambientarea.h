// Background sound of a level. An EnvironmentSound plays one ambient
// definition (rain by default) for the whole level. An AmbientArea is an
// oriented box that plays sounds chosen at random from its list, with random
// pauses between them, at full volume inside the box and falling off
// linearly over its "Falloff" margin, fading in and out over its fade time;
// it may be limited to the inside or the outside of buildings and switched
// by a level expression. Areas with a "Noise level" mask other sounds for
// the AI's hearing (AmbientArea_GetNoiseLevel).
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/mathlib.h"
#include "core/qtask.h"
#include "world/editorobj.h"

constexpr int AMBIENTAREA_MAX_NAMES = 8;
constexpr int AMBIENTAREA_NAME_SIZE = 32;
constexpr int AMBIENTAREA_TEXT_SIZE = 256;
constexpr int AMBIENTAREA_MAX_NOISY = 200;
constexpr int ENVIRONMENTSOUND_NAME_SIZE = 16;
constexpr const char* ENVIRONMENTSOUND_DEFAULT_SOUND = "rain_2";

struct EnvironmentSound {
    QTask task;
    uint8_t isEcco, isRain, isSea, isWind;    // kept and written, used by nothing
    char sound[ENVIRONMENTSOUND_NAME_SIZE];   // "Ambient rain sound"
    QTaskRef* instance;                       // weak
};

struct AmbientArea {
    EditorRigidObj base;
    Vec3d position;                           // "Position": the box's centre (world units)
    Matrix33 orientation;                     // "Orientation": its columns are the box's axes
    double size[3];                           // "Size": half extents (metres)
    double falloff;                           // "Falloff" (metres)
    double minDelay;                          // "Min delay" (seconds)
    double randomWait;                        // "Random wait" (seconds)
    char soundText[AMBIENTAREA_TEXT_SIZE];    // "SoundDef"
    uint8_t insideBuildings;                  // "Inside Buildings"
    uint8_t outsideBuildings;                 // "Outside Buildings"
    uint8_t musicVolume;                      // "Controlled By Music Volume Setting"
    LevelExpression onExpression;             // "On expression"
    double fadeTime;                          // "Fade time" (seconds)
    float noiseLevel;                         // "Noise level"
    char names[AMBIENTAREA_MAX_NAMES][AMBIENTAREA_NAME_SIZE];
    int32_t nameCount;
    double volume;                            // 0..1
    double target;                            // this tick's target volume
    int32_t countdown;                        // pause left (ticks)
    QTaskRef* instance;                       // the playing sound (a child), weak
};

extern uint16_t EnvironmentSound_Type;
extern uint16_t AmbientArea_Type;
void EnvironmentSound_Register();
void EnvironmentSound_Unregister();
void AmbientArea_Register();
void AmbientArea_Unregister();

EnvironmentSound* EnvironmentSound_FromTask(QTask* task);
AmbientArea* AmbientArea_FromTask(QTask* task);

// Sets an area's box and sound list directly (the electric fence's hum); the
// caller then sends UpdateInternalData. NULL orientation or size keep theirs.
void AmbientArea_Setup(QTask* area, const Vec3d* position, const char* names, const Matrix33* orientation,
                       const double* size, double falloff);
// The highest "Noise level" (at most 1) among the noisy areas whose box,
// enlarged by "Falloff", holds the point strictly; 0 when none.
float AmbientArea_GetNoiseLevel(const Vec3d* point);
// The noisy-area list (NULL before registration).
QTaskList* AmbientArea_GetNoisyList();

// Where the areas read the listener: its position (world units) and whether
// it stands inside a building. NULL restores the game's listener.
using AmbientAreaListenerFn = void (*)(Vec3d* position, int* insideBuilding);
void AmbientArea_SetListenerSource(AmbientAreaListenerFn fn);
