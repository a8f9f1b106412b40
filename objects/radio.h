// Radio: a radio set placed in a level. While its "On expression" is
// non-zero it plays one of its four "Radio sound %d" after another in
// random order, with a pause of 150 to 299 steps after each one; switched
// off or shot to pieces it plays its "Shutdown sound" once and falls
// silent. A sound that cannot be made still sets a pause, so the radio
// tries again later.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/qtask.h"
#include "objects/explodeobject.h"

constexpr int RADIO_SOUNDS = 4;
constexpr int RADIO_NAME_SIZE = 16;
// A pause lasts RADIO_PAUSE_MIN + (a random number mod RADIO_PAUSE_SPAN) steps.
constexpr int32_t RADIO_PAUSE_MIN = 150;
constexpr int32_t RADIO_PAUSE_SPAN = 150;

struct Radio {
    ExplodeObject explode;
    QTaskRef* sound;                                   // the sound playing now, weak
    int32_t pause;                                     // steps before the next sound
    uint8_t isOn;                                      // "%s.isOn"
    uint8_t isSymbolsRegistered;
    char symbolPrefix[QTASK_UNIQUE_NAME_SIZE];  // the variables are published under this name
    LevelExpression onExpression;                      // "On expression"
    char sounds[RADIO_SOUNDS][RADIO_NAME_SIZE];        // "Radio sound 0" .. "Radio sound 3"
    char shutdownSound[RADIO_NAME_SIZE];               // "Shutdown sound"
};

extern uint16_t Radio_Type;
void Radio_Register();
void Radio_Unregister();

// The radio a task is, NULL for any other task.
Radio* Radio_FromTask(QTask* task);
