// Where players enter a multiplayer level: spawn areas (a box per team under
// each objective of the multiplayer mission, with the camera the player looks
// at it from) and spawn points (one exact place and heading inside an area).
// The server chooses the point of a granted spawn least recently used first;
// both ends number the points alike, so a spawn message names a point by its
// number. Also the test whether a place lies in a team's spawn area at the
// current stage of the mission.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"

struct ComputerObjectDrawInfo;

extern uint16_t SpawnArea_Type;
extern uint16_t SpawnPoint_Type;

// A spawn point: a child of its spawn area.
struct SpawnPoint {
    QTask task;
    // Parameters
    Vec3d Position;      // "Position": where the player's human is placed
    float Gamma;         // "Gamma": the heading it faces (radians)
    // State
    int32_t number;      // creation order within the level, from 0
    uint32_t lastUsed;   // stamp of the last spawn granted here; 0 never
};

// A spawn area: a box for one team, a child of a Network_Objective.
struct SpawnArea {
    QTask task;
    // Parameters
    Vec3d position;               // "Position": the box's centre
    Matrix33 orientation;         // "Orientation": world = position + orientation x local
    float dimensions[3];          // "Dimentions": full edge lengths, world units
    Vec3d cameraPosition;         // "Camera Position"
    Matrix33 cameraOrientation;   // "Camera Orientation"
    int32_t team;                 // "Team": 0 or 1; -1 none
    // State
    float half[3];                // half edge lengths
    int32_t number;               // the area's number within its team, from 1
    Vec3d boxMin, boxMax;         // the world bounding box
};

void SpawnArea_Register();
void SpawnPoint_Register();
void SpawnArea_Unregister();
void SpawnPoint_Unregister();

// The task as a spawn area or spawn point; NULL when it is none.
SpawnArea* SpawnArea_FromTask(QTask* task);
SpawnPoint* SpawnPoint_FromTask(QTask* task);

// The spawn point of the area to use next: its point with the smallest
// stamp, the earlier child on equal stamps; NULL without points or area.
SpawnPoint* SpawnArea_ChooseSpawnPoint(SpawnArea* area);
// Marks a point as just used (the server, on each granted spawn): it takes the
// spawn stamp counter's value and the counter advances.
void SpawnPoint_MarkUsed(SpawnPoint* point);
// The team an area belongs to (-1 for no area).
int32_t SpawnArea_GetTeam(const SpawnArea* area);
// The number of the objective an area belongs to (its parent's order number;
// 0 when its parent is no objective).
int32_t SpawnArea_GetObjective(const SpawnArea* area);

// Numbering: the spawn-point counter restarts at 0 when a map loads (and when
// the last point of a level goes); each objective restarts the areas' team
// numbers at 1.
void SpawnPoint_ResetCounter();
void SpawnArea_ResetAreaCounters();
// The first spawn point with that number, or NULL.
SpawnPoint* SpawnPoint_FindByNumber(int32_t number);
// Copies the position and the heading; either output may be NULL.
void SpawnPoint_GetPosition(const SpawnPoint* point, Vec3d* position, float* heading);

// The area where the local player will spawn: the first one made until the
// network manager picks another; NULL when there is none.
SpawnArea* SpawnArea_GetCurrent();
void SpawnArea_SetCurrent(SpawnArea* area);

// Whether the point lies inside a spawn area of the team (-1: any team) that
// counts at the current stage: the defenders' areas of objectives 1 to 3
// always, otherwise those of the objectives up to the current one. The faces
// belong to the box. 0 without any spawn area.
int SpawnArea_IsInside(int32_t team, const Vec3d* point);
// Whether one area contains the point (faces included).
int SpawnArea_Contains(const SpawnArea* area, const Vec3d* point);
// Draws each counting area of the team (-1: all) on the map computer.
void SpawnArea_ForEachOfTeam(ComputerObjectDrawInfo* info, int32_t team);

// The position of the first spawn point of the first area of the team under
// the objective with that number: 0 (out untouched) when there is none.
int SpawnArea_GetObjectivePosition(int32_t objective, int32_t team, Vec3d* out);
// The spawn areas of the team (-1: any) under the first objective with that
// number, in child order: at most `max` into `out`; the number stored.
int32_t SpawnArea_GetObjectiveAreas(int32_t objective, int32_t team, SpawnArea** out, int32_t max);
