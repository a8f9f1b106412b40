// Switch: a button or lever placed in a level. Each new press toggles its
// on/off state ("%s.isOn", read by other objects' expressions); it shows
// one of five models (on, on pressed, off, off pressed, destroyed), plays
// its sound on each press, holds the pressed model for three steps after
// the last press, can be made unusable by its "Active" expression and,
// when destructable, is broken by a shot. A press from the network always
// toggles it, destroyed or not; the player is offered only a usable one.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/qtask.h"
#include "world/editrigidobj.h"

constexpr int SWITCH_MODEL_COUNT = 5;
constexpr int SWITCH_NAME_SIZE = 16;
constexpr int SWITCH_LIGHTMAP_SLOTS = 5;
// The model indices.
enum : int32_t {
    SWITCH_MODEL_ON = 0,
    SWITCH_MODEL_ON_PRESSED = 1,
    SWITCH_MODEL_OFF = 2,
    SWITCH_MODEL_OFF_PRESSED = 3,
    SWITCH_MODEL_DESTROYED = 4,
};
// A press holds the pressed model this many steps.
constexpr int32_t SWITCH_PRESS_HOLD = 3;
// "Sound" until it is chosen from the models.
constexpr const char* SWITCH_SOUND_UNDEFINED = "$!undefined!$";
constexpr const char* SWITCH_DEFAULT_SPRITE = "STATUSSCREEN:action_pressbutton.spr";
// The activation kind a switch answers.
constexpr int32_t SWITCH_ACTIVATE_KIND = 1;

struct Switch {
    EditRigidObj object;                                         // "Position", "Orientation"
    char models[SWITCH_MODEL_COUNT][SWITCH_NAME_SIZE];           // "On model" .. "Destroyed model"
    char sound[SWITCH_NAME_SIZE];                                // "Sound"
    void* lightmaps[SWITCH_MODEL_COUNT][SWITCH_LIGHTMAP_SLOTS];  // one record per model
    uint8_t isOn, isLastOn;                                      // "Initial on" is isOn
    uint8_t isDestroyed, isLastDestroyed;
    uint8_t isPressed, isLastPressed;
    int32_t nLastPressedTick;                                    // the level's tick of the last press
    uint8_t isSymbolRegistered;
    LevelExpression active;                                      // "Active"
    uint8_t isDestructable;                                      // "Destructable"
    uint8_t isActive;                                            // "%s.isActive": the expression's value
    char* spriteName;                                            // "Click to select sprite" (allocated)
    int32_t spriteIndex;                                         // its index among the action menu's sprites; -1 none
    int32_t nClientID;                                           // who pressed it last (0 the local player)
    int32_t pressCount;                                          // presses since creation
};

extern uint16_t Switch_Type;
void Switch_Register();
void Switch_Unregister();

// The switch a task is, NULL for any other task.
Switch* Switch_FromTask(QTask* task);
// A press by the client `id` (0 the local player, -1 an AI): pressed, at
// the level's current tick (the level flow's, which save games carry), by
// that client. Nothing for what is no switch.
void Switch_Press(QTask* sw, int32_t id);
// Breaks the switch: the next step shows the destroyed model.
void Switch_Destroy(QTask* sw);
// Shows the model of the state given the previous values; nothing when
// none of the three changed.
void Switch_UpdateModel(QTask* sw, int on, int destroyed, int pressed, int lastOn, int lastDestroyed,
                        int lastPressed);
// The model index of a state: 4 destroyed, else (1 pressed) + (2 off).
int32_t Switch_ModelIndex(int on, int destroyed, int pressed);
