// Spline path guides: a SplinePathGuideQTask moves one model object along a
// spline path at the speeds of the path's nodes, a segment index and a curve
// parameter T advanced each step by the distance the interpolated speed
// covers. Scripts read "%s.vPosition" (segment + T), scale the speed with
// "%s.vSpeed" and start or stop it with SplinePathGuide_SetRunning.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/qtask.h"

constexpr int SPLINEPATHGUIDE_MAX_GUIDES = 100;
constexpr uint32_t SPLINEPATHGUIDE_RUNNING = 1;

struct SplinePathGuideQTask {
    QTask task;
    int32_t pathId;           // LevelQTaskID of the path; -1 none
    int32_t objectId;         // LevelQTaskID of the object moved; -1 none
    int32_t segment;          // from node segment to node segment + 1
    uint32_t flags;           // SPLINEPATHGUIDE_RUNNING
    int8_t looping;
    int8_t runFromStart;
    int32_t symbolsBound;
    double vSpeed;            // "%s.vSpeed"
    double vPosition;         // "%s.vPosition"
    float t;                  // curve parameter within the segment
    float speedFactor;        // vSpeed as the step uses it
    float startPosition;      // fraction of the path length to start at
    char symbolName[QTASK_UNIQUE_NAME_SIZE];    // the unique name the variables were bound under
};

void SplinePathGuideQTask_Register();
void SplinePathGuideQTask_Unregister();
uint16_t SplinePathGuideQTask_GetTypeID();
uint16_t SplinePathGuide_GetChangedPositionEvent();
uint16_t SplinePathGuide_GetConnectObjectEvent();
// Sets vSpeed and the speed factor.
void SplinePathGuide_SetSpeed(SplinePathGuideQTask* guide, float speed);
