// World services that the engine core calls before the world subsystem is built.
#pragma once

#include "core/list.h"
#include "world/cameracube.h"
#include "world/cubeworld.h"
#include "world/gamematerial.h"
#include "world/physicsbody.h"
#include "world/physicsobjtype.h"
#include "world/qobj.h"
#include "world/tagitem.h"
#include "world/worldquery.h"
#include "world/animtrigger.h"

struct QTask;

#include "world/rigidobj.h"
#include "world/objmessages.h"


#include <cstdint>

// --- Screen grabs -------------------------------------------------------------------
// The ScreenGrab task type and its two grab flags: a continuous sequence
// and a single frame.
extern uint16_t ScreenGrab_Type;
extern int32_t ScreenGrab_SequenceFlag;
extern int32_t ScreenGrab_SingleFlag;

// --- Start-up of the object system and world services --------------------------------
void TaskTypes_RegisterAll();
void TaskTypes_UnregisterAll();
extern uint16_t ModelLODSettingsContainer_Type;

// The world origin: whenever the origin object updates its placement it
// stores the address of its own position field (three 64-bit reals) and the
// world-origin offset (world units); the ObjectPos print handler reads both.
// Before any origin has updated the offset is 0 and no address is stored.
extern const double* Origo_PositionAddress;
extern int32_t Origo_WorldOffset[3];

// --- Delayed runs ---------------------------------------------------------------------
// The RunDelayed event (no data) and its queue of task references: a task
// queued with RunDelayed_Queue gets its RunDelayed handler at the end of
// the level's Dynamic run, when it still exists.
extern uint16_t RunDelayed_Event;
void RunDelayed_Init();
void RunDelayed_Quit();
void RunDelayed_Queue(QTask* task);
void RunDelayed_Flush();
int RunDelayed_GetCount();


// --- Level-of-detail settings -----------------------------------------------------------
// The values the LODSettings object publishes for the level choice (until it
// runs: ideal radius 4.0 x 4096, radius influence 1.0, first switch 0, cut-off
// 10.0): ideal radius in world units, then per object family the distance to
// the first switch and the cut-off distance, relative to the object radius.
constexpr int LODSETTINGS_SPLINE = 0, LODSETTINGS_RIGID = 1, LODSETTINGS_BONE = 2;
struct LODSettingsValues {
    float idealRadius;
    float radiusInfluence;
    float firstSwitch[3];
    float cutoff[3];
};
extern LODSettingsValues LODSettings_Values;

// The magic-object types the start-up list registers.
#include "world/magicobjconfig.h"
#include "world/magicobjcontainer.h"
