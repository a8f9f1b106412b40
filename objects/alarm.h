// Alarms: the alarm computer and the warning lights.
//
// AlarmControl is a terminal that decides, from two level expressions,
// whether the alarm is triggered ("%s.isTrigger", with the step it was last
// seen set in "%s.nTriggerLastTick") and whether it is raised
// ("%s.isAlarm"). Each change of the alarm is told once to every soldier
// (ALARMON, ALARMOFF) and a raised alarm counts in the player's statistics.
// A terminal that has exploded, or whose "Active" is 0, switches the alarm
// off without telling anyone. The last controller created is the level's
// current one, which the cameras read; deleting any controller empties
// that slot.
//
// AlarmLight is a warning light switched by its "On expression": while lit
// it shows its "On model", loops its "On sound" and turns the reflector of
// its model (a magic object of type TASKTYPE_ALARMLIGHTREFLECTOR), which
// throws a red glow that pulses twice a turn; otherwise it shows its "Off
// model". Any bullet, or a blast that deals damage at it, destroys it for
// good: a small explosion, its "Explode sound" and the "Destroyde model".
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/mathlib.h"
#include "core/qtask.h"
#include "objects/terminal.h"
#include "world/editrigidobj.h"
#include "world/magicobj.h"

// nTriggerLastTick until the trigger has been seen set.
constexpr int32_t ALARMCONTROL_NEVER_TRIGGERED = -10000;

struct AlarmControl {
    Terminal terminal;
    int32_t isTrigger;              // "%s.isTrigger"
    int32_t isAlarm;                // "%s.isAlarm"
    int32_t isLastAlarm;            // isAlarm before the current step
    int32_t nTriggerLastTick;       // "%s.nTriggerLastTick": the level step the trigger was last set
    uint8_t isSymbolsRegistered;    // the variables above are registered
    char symbolPrefix[QTASK_UNIQUE_NAME_SIZE];  // under this name
    LevelExpression trigger;        // "Trigger Expression"
    LevelExpression alarm;          // "Alarm Expression"
};

extern uint16_t AlarmControl_Type;
void AlarmControl_Register();
void AlarmControl_Unregister();

// The controller a task is, NULL for any other task.
AlarmControl* AlarmControl_FromTask(QTask* task);
// isAlarm and isLastAlarm; 0 for what is no controller.
int32_t AlarmControl_IsAlarm(QTask* control);
int32_t AlarmControl_IsLastAlarm(QTask* control);
// The alarm an AlarmControl controls is on ("isAlarm"); false for any other task.
bool AlarmControl_IsAlarmOn(QTask* control);
// Where an AlarmControl stands (the placed model's position); false for any other task.
bool AlarmControl_GetPosition(QTask* control, Vec3d* out);
// The level's current controller (the last created), NULL when there is none.
QTask* AlarmControl_GetCurrent();
// Whether the current controller's alarm was on in the previous step
// (its isLastAlarm); false without a current controller. The cameras ask it.
bool AlarmControl_WasCurrentAlarmOn();

constexpr int ALARMLIGHT_NAME_SIZE = 16;
constexpr int ALARMLIGHT_SOUND_SIZE = 32;
// The reflector turns 6 degrees a step: once in 60 steps.
constexpr float ALARMLIGHT_TURN_PER_STEP = 0.10471976f;
// The sprite the glow is drawn with.
constexpr const char* ALARMLIGHT_GLOW_SPRITE = "alarmlight.spr";

struct AlarmLight {
    EditRigidObj object;                              // "Position", "Orientation"
    char onModel[ALARMLIGHT_NAME_SIZE];               // "On model": shown while lit
    char offModel[ALARMLIGHT_NAME_SIZE];              // "Off model": shown while dark
    char destroyedModel[ALARMLIGHT_NAME_SIZE];        // "Destroyde model"
    char onSound[ALARMLIGHT_SOUND_SIZE];              // "On sound": loops while lit
    char explodeSound[ALARMLIGHT_SOUND_SIZE];         // "Explode sound"
    uint8_t isOn;                                     // "%s.isOn"
    uint8_t isDestroyed;                              // "%s.isDestroyed"
    uint8_t isSymbolsRegistered;
    LevelExpression onExpression;                     // "On expression"
    QTaskRef* sound;                                  // the looping "On sound", weak
};

struct AlarmLightReflector {
    MagicObj magic;
    float angle;                                      // radians turned so far
    Matrix33 rest;                                    // its orientation relative to the light, as made
};

extern uint16_t AlarmLight_Type;
extern uint16_t AlarmLightReflector_Type;
void AlarmLight_Register();
void AlarmLight_Unregister();

// The light a task is, NULL for any other task.
AlarmLight* AlarmLight_FromTask(QTask* task);
// The light a reflector belongs to (the owner above its container), NULL when none.
AlarmLight* AlarmLightReflector_GetLight(QTask* reflector);
// The glow's intensity for a turning angle: a triangle wave between 0 and
// 128 that peaks at every half turn.
float AlarmLight_GlowIntensity(float angle);
