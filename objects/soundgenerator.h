// Level objects that start and stop sounds. A SoundGenerator plays one named
// sound definition on demand: the level scripts that run as its children call
// SoundGenerator_PlaySound (name) and SoundGenerator_StopSound (), which act on
// the generator whose children are running. A ConditionalSound plays a sound
// while a level expression holds: it starts on the rising edge, stops when the
// expression falls, and plays a positioned definition, one that follows the
// listener, or a simple sample; "OneShot" plays it the first time only.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/mathlib.h"
#include "core/qtask.h"
#include "sound/soundinst.h"

constexpr int SOUNDGENERATOR_NAME_SIZE = 32;
constexpr const char* SOUNDGENERATOR_PLAY_NATIVE = "SoundGenerator_PlaySound";
constexpr const char* SOUNDGENERATOR_STOP_NATIVE = "SoundGenerator_StopSound";

struct SoundGenerator {
    QTask task;
    char zSound[SOUNDGENERATOR_NAME_SIZE];  // saved "zSound": the definition to play
    uint8_t isPlaying;                      // saved "isPlaying": an instance was started
    uint8_t isSymbolRegistered;
    QTaskRef* instance;                     // the instance task (a child), weak
};

struct ConditionalSound {
    QTask task;
    LevelExpression condition;               // "Condition"
    char soundDef[SOUNDGENERATOR_NAME_SIZE];  // "SoundDef": definition or sample name
    Vec3d position;                          // "Position" (world units)
    uint8_t isSimple;                        // "Simple"
    uint8_t isOneShot;                       // "OneShot"
    uint8_t isRelative;                      // "Relative to microphone"
    uint8_t isRun;                           // "%s.isRun": the condition this tick
    uint8_t isLastRun;                       // "%s.isLastRun": the tick before
    uint8_t isPlaying;                       // "%s.isPlaying"
    uint8_t isPlayedOnce;
    uint8_t isSymbolRegistered;
    int32_t nPlayTick;                       // "%s.nPlayTick": -1
    SoundHandle handle;                      // the simple sample
    QTaskRef* instance;                      // the definition's instance (a child), weak
};

extern uint16_t SoundGenerator_Type;
extern uint16_t ConditionalSound_Type;
void SoundGenerator_Register();
void SoundGenerator_Unregister();
void ConditionalSound_Register();
void ConditionalSound_Unregister();

// The generator or conditional sound a task is, NULL for any other task.
SoundGenerator* SoundGenerator_FromTask(QTask* task);
ConditionalSound* ConditionalSound_FromTask(QTask* task);
// The instance task a generator or conditional sound holds now (NULL none).
QTask* SoundGenerator_GetInstance(QTask* task);
QTask* ConditionalSound_GetInstance(QTask* task);
