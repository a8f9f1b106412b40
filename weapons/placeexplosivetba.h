// PlaceExplosiveTBA: a spot in the level where the player places a charge
// by a timed action. It is a timed-action object (GenericTBA) whose spot is
// its model's magic vertex 1: the player's activation search offers it when
// the spot lies ahead of his eye, within "Activate radius (meters)" and
// inside his view cone; using it runs the timed action against a surface
// (state 44), which moves the level task "Task ID to place" onto the
// surface at the spot.
#pragma once

#include <cstdint>

#include "core/qtask.h"
#include "objects/levelobjects.h"

struct HumanActivateQuery;

// The activation type a placing spot answers: a timed action at a surface.
constexpr int32_t PLACEEXPLOSIVETBA_ACTIVATE_TYPE = 12;
constexpr float PLACEEXPLOSIVETBA_DEFAULT_RADIUS = 0.75f;
// "Task ID to place" when the spot names no task.
constexpr int32_t PLACEEXPLOSIVETBA_NO_TASK = -1;

// The record: the timed-action object, then the reach. "Task ID to place" is
// the timed-action object's linked level task id, which the surface action
// reads to find the charge it moves.
struct PlaceExplosiveTBA {
    GenericTBA tba;
    float activateRadius;   // "Activate radius (meters)"
};

extern uint16_t PlaceExplosiveTBA_Type;

void PlaceExplosiveTBA_Register();
void PlaceExplosiveTBA_Unregister();

// The spot a task is, NULL for any other task.
PlaceExplosiveTBA* PlaceExplosiveTBA_FromTask(QTask* task);
// "Task ID to place" of a spot; PLACEEXPLOSIVETBA_NO_TASK for what is no spot.
int32_t PlaceExplosiveTBA_GetTaskToPlace(QTask* task);
// The activation search's question put to one spot: the spot answers the
// query, narrowing its two cone limits, when it may be offered.
void PlaceExplosiveTBA_Evaluate(PlaceExplosiveTBA* spot, HumanActivateQuery* query);
