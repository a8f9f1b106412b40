// MineField: an invisible editor object that makes explosions next to a
// chosen task (as a rule the player, level task id 0) while a level
// expression holds: a mine field strayed into, a barrage, a scripted blast.
// It spawns one explosion whenever its countdown stands at 0 and the
// expression reads non-zero, then waits the pause (seconds times 30 steps)
// before it looks again; a negative pause gives one explosion only. Its
// blasts tell the AI nothing.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/mathlib.h"
#include "core/qtask.h"
#include "world/editorobj.h"

constexpr int MINEFIELD_SOUND_NAME_SIZE = 16;

struct MineField {
    EditorRigidObj base;
    Vec3d position;                            // "Position" (editor only)
    LevelExpression explode;                   // "Explode"
    float explosionRadius;                     // metres
    float falloffRadius;                       // metres
    float damage;                              // "Explosion damage scale"
    float delay;                               // seconds the blast waits before it goes off
    int32_t fragments;
    int32_t fireballs;
    char sound[MINEFIELD_SOUND_NAME_SIZE];     // "Explosion sound"
    int32_t targetId;                          // "Explode close to task ID"
    float pause;                               // seconds between explosions; negative: once
    uint8_t snapToGround;                      // "Snap explosion to ground"
    int32_t nDelayBetweenExplosions;           // steps until the expression is looked at again (saved)
};

extern uint16_t MineField_Type;
void MineField_Register();
void MineField_Unregister();

// The mine field a task is, NULL for any other task.
MineField* MineField_FromTask(QTask* task);
