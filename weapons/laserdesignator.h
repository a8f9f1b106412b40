// LaserDesignator: the fire type of the laser designator. While the trigger
// is held, a trace from the holder's eye along the view picks the object
// under the aim; the game keeps one designation for every designator: the
// owner of what was hit (a vehicle rather than one of its parts) and the
// level step since which it has been held. Mission scripts read how long
// the aim has stayed on a task (LaserDesignator_GetTicksHeldOnTask); the
// held weapon's laser dot is on while the trigger is.
#pragma once

#include <cstdint>

#include "core/qtask.h"

constexpr int32_t LASERDESIGNATOR_NAME_SIZE = 32;
// "Range" in metres: default and limits.
constexpr float LASERDESIGNATOR_DEFAULT_RANGE = 100.0f;
constexpr float LASERDESIGNATOR_MAX_RANGE = 1000.0f;
// World units per metre.
constexpr double LASERDESIGNATOR_UNITS_PER_METRE = 4096.0;
// Room in the parameter list.
constexpr int32_t LASERDESIGNATOR_PARAMETERS = 8;

struct LaserDesignator {
    QTask task;
    float range;                                          // "Range", metres
    char fireAnim[LASERDESIGNATOR_NAME_SIZE];             // "1st person fire anim"
    char fireHoldAnim[LASERDESIGNATOR_NAME_SIZE];         // "1st person fire hold anim"
    char fireReleaseAnim[LASERDESIGNATOR_NAME_SIZE];      // "1st person fire release anim"
};

extern uint16_t LaserDesignator_Type;

// The type, its parameter list, its constant and the native
// LaserDesignator_GetTicksHeldOnTask; the counterpart undoes them.
void LaserDesignator_Register();
void LaserDesignator_Unregister();

// --- The designation (one for the whole game) -----------------------------------------
// The designated object, NULL when none (or when it has been deleted since).
QTask* LaserDesignator_GetTarget();
// Whether a designation is running, and the level step it started at.
int LaserDesignator_IsDesignating();
int32_t LaserDesignator_GetStartStep();
// Ends the designation: no target, no start step.
void LaserDesignator_ClearDesignation();
// The object a hit designates: climbing from the object hit through the
// model objects above it (and from a model container to the object that
// owns it), the last model object reached; an object that is not a model
// object designates itself. NULL for NULL.
QTask* LaserDesignator_FindOwner(QTask* hit);
// Designates the owner of the object hit at the level step given: the
// same owner keeps its start step, another takes over from this step; a
// NULL hit (a miss) ends the designation.
void LaserDesignator_Designate(QTask* hit, int32_t step);
// The level step now: the current level flow's tick, 0 without one.
int32_t LaserDesignator_GetLevelStep();
// Steps since the designation started when the task with that level id
// (0..4095) is the target; 0 otherwise.
int32_t LaserDesignator_GetTicksHeldOnTask(int32_t id);
