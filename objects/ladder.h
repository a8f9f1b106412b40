// Ladder: a climbable ladder, placed with its own model or made from a magic
// object of another model (a ladder built into a building, a tank, a
// vehicle: the carrier draws it, the ladder only lends its vertices). It
// offers itself to the player's activation search from its foot or its top
// when nothing stands between, tells the climbing states how many rungs it
// has, and carries a number (its place in the ladder list, in creation
// order) that remote players refer to it by. Magic vertex 0 of its model is
// its foot, 1 its top; its rungs lie between magic vertices 2 and 3, one per
// 0.3 m.
#pragma once

#include <cstdint>

#include "core/qtask.h"
#include "world/editrigidobj.h"

constexpr int32_t LADDER_MAX_STEPS = 1024;
// The ladder's activation kind (GetActivate).
constexpr int32_t LADDER_ACTIVATE_KIND = 8;

struct Ladder {
    EditRigidObj object;
    int32_t listIndex;                            // creation order, the network's number
    int32_t stepCount;                            // 0 .. LADDER_MAX_STEPS
    int32_t fromMagicObj;                         // 1: made from a carrier's magic object, drawn by it
};

// The rung count of a ladder model's rung span (units), within 0 .. LADDER_MAX_STEPS.
int32_t Ladder_StepsFromSpan(double span);
int32_t Ladder_GetStepCount(QTask* ladder);
// The ladder's place in the ladder list; -1 for what is no ladder.
int32_t Ladder_GetIndex(QTask* ladder);
// The ladder with a list index; NULL when there is none.
QTask* Ladder_FromIndex(int32_t index);
int32_t Ladder_GetCount();
// 1 when the ladder was made from a carrier model's magic object.
int32_t Ladder_IsMagicObj(QTask* ladder);
uint16_t Ladder_GetTypeID();
