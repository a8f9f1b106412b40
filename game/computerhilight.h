// Map computer highlights: ComputerHilight tasks placed in a level mark
// objectives, guards, cameras and mines on the map. While its expression
// holds, a highlight asks the tasks of its id list to draw their markers
// with its sprite, shape, colour and labels (or draws its sprite at its own
// position when the list is empty), and it ties positions to objective
// numbers for the HUD and the multiplayer missions.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/mathlib.h"
#include "core/qtask.h"

// A highlight names at most this many tasks; the list holds this many highlights.
constexpr int COMPUTERHILIGHT_MAX_IDS = 64;
constexpr int COMPUTERHILIGHT_CAPACITY = 32;
constexpr int COMPUTERHILIGHT_TEXT_SIZE = 256;
constexpr int COMPUTERHILIGHT_EXPR_SIZE = 32;

struct ComputerHilight {
    QTask task;  // an EditorRigidObj
    Vec3d position;                                // "Position"
    LevelExpression expression;                    // "Hilight"
    char taskIds[COMPUTERHILIGHT_TEXT_SIZE];       // "TaskID"
    char spriteName[COMPUTERHILIGHT_TEXT_SIZE];    // "Click to select sprite"
    char shapeText[COMPUTERHILIGHT_EXPR_SIZE];     // "Marker mesh"
    char colourText[COMPUTERHILIGHT_EXPR_SIZE];    // "Marker color"
    char titleKey[COMPUTERHILIGHT_TEXT_SIZE];      // "Title text resource"
    char infoKey[COMPUTERHILIGHT_TEXT_SIZE];       // "Info text resource"
    int32_t objective;                             // "Objective", -1: none
    // Internal data.
    int32_t idCount;
    int32_t ids[COMPUTERHILIGHT_MAX_IDS];
    int32_t spriteIndex;  // index into the highlight sprite table; -1: none
    int32_t shape;
    int32_t colour;
    int32_t highlighted;
};

extern uint16_t ComputerHilight_Type;
void ComputerHilight_Register();
void ComputerHilight_Unregister();

QTaskList* ComputerHilight_GetList();
// Positions of the highlights of an objective: the first match's first listed
// task to `first`, every further match's to `second`; the number of matches
// whose first listed task exists.
int32_t ComputerHilight_GetPositionsById(Vec3d* first, Vec3d* second, int32_t objective);
// Highlights the highlight with a sprite by file name (none when no table name equals it).
void ComputerHilight_SetSprite(QTask* hilight, const char* spriteName);

// The DrawComputerObject handler of highlights.
void ComputerHilight_DrawComputerObject(QTask* task, void* data);

// The "TaskID" list: blanks separate, a minus between two numbers adds the
// ids strictly between them (counting up) before the second; any other
// character cancels a pending range. At most `capacity` ids; the count.
int32_t ComputerHilight_ParseIds(const char* text, int32_t* ids, int32_t capacity);
// The index of a highlight sprite file name in the table (-1: none).
int32_t ComputerHilight_FindSprite(const char* name);
