// Generator: a destroyable power generator whose "%s.isOn" the lights,
// cameras and doors of a level read. Its "On expression" switches it; its
// "Run sound" loops while it runs and its "Shutdown sound" plays once on
// the step it stops. With "Use backup timer" set, a generator that goes
// off starts a countdown of "Seconds until power backup" (30 steps a
// second, "%s.nBackupTimer") and comes back on when it ends, for good:
// cutting the power only works for a while.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/qtask.h"
#include "objects/explodeobject.h"

constexpr int GENERATOR_NAME_SIZE = 16;
constexpr float GENERATOR_DEFAULT_BACKUP = 10.0f;
// nBackupTimer while no backup countdown has been started.
constexpr int32_t GENERATOR_NO_BACKUP = -1;

struct Generator {
    ExplodeObject explode;
    QTaskRef* runSound;                      // the looping run sound, weak
    uint8_t isOn;                            // "%s.isOn"
    uint8_t isSymbolsRegistered;
    char symbolPrefix[QTASK_UNIQUE_NAME_SIZE];  // the variables are published under this name
    LevelExpression onExpression;            // "On expression"
    char runSoundName[GENERATOR_NAME_SIZE];  // "Run sound"
    char shutdownSound[GENERATOR_NAME_SIZE]; // "Shutdown sound"
    float backupSeconds;                     // "Seconds until power backup"
    uint8_t useBackupTimer;                  // "Use backup timer"
    int32_t nBackupTimer;                    // "%s.nBackupTimer": steps left; -1 none started
};

extern uint16_t Generator_Type;
void Generator_Register();
void Generator_Unregister();

// The generator a task is, NULL for any other task.
Generator* Generator_FromTask(QTask* task);

// What the switched devices (generators, radios, alarm lights) share.
// Starts a sound definition under `parent` at a position: the instance, or
// NULL when the name is empty or names no definition.
QTask* Device_PlaySound(const char* name, QTask* parent, const Vec3d* at);
// A level expression's value truncated toward zero and kept in 8 bits; a
// value no 32-bit integer holds counts as 0.
uint8_t Device_Truncate8(double value);
// The on state of an exploding device for this step: 0 once it has
// exploded, else its expression's value (8 bits) when the expression
// compiled, else `current`.
uint8_t Device_OnValue(QTask* device, LevelExpression* expression, uint8_t current);
// A device that is off: its playing sound stops and, when it was on at the
// start of the step, its shutdown sound plays at it.
void Device_SwitchedOff(QTask* device, QTaskRef** playing, uint8_t wasOn, const char* shutdownSound);
